// The settings file (config.cfg) byte for byte as the program writes it, for the tests of the
// settings file and of the programs that write one.
#pragma once

#include <string>

namespace orvx::test {

// The styled layout (three-space indents, " : " between a name and its value) holding these
// folders and language and no WiFi name or password.
inline std::string StyledSettingsText(const std::string& pictureFolder,
                                      const std::string& videoFolder, int language) {
    return "{\n"
           "   \"SaveFilePath\" : {\n"
           "      \"picture\" : \"" +
           pictureFolder +
           "\",\n"
           "      \"video\" : \"" +
           videoFolder +
           "\"\n"
           "   },\n"
           "   \"WifiInfo\" : {\n"
           "      \"name\" : \"\",\n"
           "      \"passwd\" : \"\"\n"
           "   },\n"
           "   \"language\" : " +
           std::to_string(language) + "\n}\n";
}

}  // namespace orvx::test
