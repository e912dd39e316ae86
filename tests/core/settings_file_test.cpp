#include "app/core/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "app/core/safe_file_write.h"
#include "capture/media/text.h"
#include "temp_folder.h"

namespace orvx {
namespace {

using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

class SettingsFile : public ::testing::Test {
protected:
    std::string ConfigPath() const { return folder.path() + "config.cfg"; }
    std::string KeyPath() const { return folder.path() + "keys/key"; }

    SettingsValues Load(const SettingsValues& builtIn = BuiltIn()) {
        return LoadSettingsFile(ConfigPath(), builtIn, protector);
    }
    bool Save(const SettingsValues& values) {
        return SaveSettingsFile(ConfigPath(), values, protector, nullptr);
    }

    static SettingsValues BuiltIn() {
        SettingsValues values;
        values.language = 1;
        values.videoFolder = u"/opt/orvx/video/";
        values.pictureFolder = u"/opt/orvx/picture/";
        return values;
    }

    TempFolder folder;
    PasswordProtector protector{KeyPath()};
};

TEST_F(SettingsFile, FirstStartWritesTheBuiltInValuesInTheStyledLayout) {
    const SettingsValues loaded = Load();
    EXPECT_EQ(loaded, BuiltIn());
    ASSERT_TRUE(Save(loaded));
    EXPECT_EQ(ReadWholeFile(ConfigPath()),
              "{\n"
              "   \"SaveFilePath\" : {\n"
              "      \"picture\" : \"/opt/orvx/picture/\",\n"
              "      \"video\" : \"/opt/orvx/video/\"\n"
              "   },\n"
              "   \"WifiInfo\" : {\n"
              "      \"name\" : \"\",\n"
              "      \"passwd\" : \"\"\n"
              "   },\n"
              "   \"language\" : 1\n"
              "}\n");
}

TEST_F(SettingsFile, FileHoldingOnlyLanguageGivesEmptyFoldersAndIsWrittenBackWhole) {
    WriteWholeFile(ConfigPath(), "{ \"language\" : 1 }");
    const SettingsValues loaded = Load();
    EXPECT_EQ(loaded.language, 1);
    EXPECT_EQ(loaded.videoFolder, u"");
    EXPECT_EQ(loaded.pictureFolder, u"");
    EXPECT_EQ(loaded.wifiName, u"");
    EXPECT_EQ(loaded.wifiPassword, u"");
    ASSERT_TRUE(Save(loaded));
    EXPECT_EQ(ReadWholeFile(ConfigPath()),
              "{\n   \"SaveFilePath\" : {\n      \"picture\" : \"\",\n      \"video\" : \"\"\n"
              "   },\n   \"WifiInfo\" : {\n      \"name\" : \"\",\n      \"passwd\" : \"\"\n"
              "   },\n   \"language\" : 1\n}\n");
}

TEST_F(SettingsFile, RejectedFilesKeepTheBuiltInValues) {
    const char* const rejected[] = {
        "// note\n{ \"language\" : 1 }",
        "{ \"language\" : 1 /* English */ }",
        "42",
        "\"a string\"",
        "[ { \"language\" : 1 } ]",
        "{ \"language\" : 1, }",
        "{ \"language\" : 1, // English\n \"WifiInfo\" : {} }",
        "",
        "\xff\xfe{",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        WriteWholeFile(ConfigPath(), text);
        EXPECT_EQ(Load(), BuiltIn());
    }
}

TEST_F(SettingsFile, MembersOfTheWrongTypeReadAsAbsentOnes) {
    struct Case {
        const char* text;
        int32_t language;
        std::u16string video, name;
    };
    const Case cases[] = {
        {R"({"language":"1","SaveFilePath":{"video":"/v/"}})", 0, u"/v/", u""},
        {R"({"language":1.5})", 0, u"", u""},
        {R"({"language":true})", 0, u"", u""},
        {R"({"language":7})", 0, u"", u""},
        {R"({"language":-1})", 0, u"", u""},
        {R"({"language":1.0})", 1, u"", u""},
        {R"({"language":1,"SaveFilePath":"/v/"})", 1, u"", u""},
        {R"({"language":1,"SaveFilePath":["/v/"]})", 1, u"", u""},
        {R"({"language":1,"SaveFilePath":{"video":{"x":1}}})", 1, u"", u""},
        {R"({"language":1,"SaveFilePath":{"video":3},"WifiInfo":{"name":null}})", 1, u"", u""},
        {R"({"language":1,"WifiInfo":{"name":["cam"],"passwd":5}})", 1, u"", u""},
        {R"({"language":0,"WifiInfo":{"name":"cam"}})", 0, u"", u"cam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteWholeFile(ConfigPath(), c.text);
        const SettingsValues loaded = Load();
        EXPECT_EQ(loaded.language, c.language);
        EXPECT_EQ(loaded.videoFolder, c.video);
        EXPECT_EQ(loaded.wifiName, c.name);
        EXPECT_EQ(loaded.wifiPassword, u"");
    }
}

TEST_F(SettingsFile, NonAsciiFoldersSurviveSaveAndLoadAsUtf8Bytes) {
    SettingsValues values = BuiltIn();
    values.videoFolder = u"/home/użytkownik/视频/";
    values.pictureFolder = u"/home/me/Bilder \"alt\"\\\U0001F4F7/";
    values.wifiName = u"Kamera-Ä";
    ASSERT_TRUE(Save(values));
    const std::string text = ReadWholeFile(ConfigPath());
    EXPECT_NE(text.find(WideToAnsi(u"\"/home/użytkownik/视频/\"")), std::string::npos) << text;
    EXPECT_NE(text.find("Bilder \\\"alt\\\"\\\\\xF0\x9F\x93\xB7/"), std::string::npos) << text;
    EXPECT_EQ(text.find("\\u"), std::string::npos) << text;
    EXPECT_EQ(Load(), values);
}

TEST_F(SettingsFile, ControlCharactersStayEscapedAndRoundTrip) {
    SettingsValues values = BuiltIn();
    values.wifiName = u"tab\there\u0001\\u00e9";
    ASSERT_TRUE(Save(values));
    const std::string text = ReadWholeFile(ConfigPath());
    EXPECT_NE(text.find(R"("tab\there\u0001\\u00e9")"), std::string::npos) << text;
    EXPECT_EQ(Load(), values);
}

TEST_F(SettingsFile, PasswordIsStoredProtectedAndReadBack) {
    SettingsValues values = BuiltIn();
    values.wifiPassword = u"s3cret-Pässword";
    ASSERT_TRUE(Save(values));
    const std::string text = ReadWholeFile(ConfigPath());
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_NE(text.find(std::string("\"passwd\" : \"") + std::string(kProtectedPrefix)),
              std::string::npos)
        << text;
    PasswordProtector another(KeyPath());
    EXPECT_EQ(LoadSettingsFile(ConfigPath(), BuiltIn(), another), values);

    struct stat info {};
    ASSERT_EQ(stat(KeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsFile, PlainPasswordIsReadAndWrittenBackProtected) {
    WriteWholeFile(ConfigPath(), R"({"language":1,"WifiInfo":{"name":"cam","passwd":"12345678"}})");
    const SettingsValues loaded = Load();
    EXPECT_EQ(loaded.wifiPassword, u"12345678");
    ASSERT_TRUE(Save(loaded));
    const std::string text = ReadWholeFile(ConfigPath());
    EXPECT_EQ(text.find("12345678"), std::string::npos) << text;
    EXPECT_EQ(Load().wifiPassword, u"12345678");
}

TEST_F(SettingsFile, ProtectedPasswordThatCannotBeOpenedReadsAsEmpty) {
    SettingsValues values = BuiltIn();
    values.wifiPassword = u"12345678";
    ASSERT_TRUE(Save(values));
    const std::string saved = ReadWholeFile(ConfigPath());

    PasswordProtector otherUser(folder.path() + "other/key");
    ASSERT_TRUE(otherUser.Protect("x").has_value());  // has a key of its own
    EXPECT_EQ(LoadSettingsFile(ConfigPath(), BuiltIn(), otherUser).wifiPassword, u"");

    PasswordProtector noKey(folder.path() + "missing/key");
    EXPECT_EQ(LoadSettingsFile(ConfigPath(), BuiltIn(), noKey).wifiPassword, u"");

    const size_t at = saved.find(kProtectedPrefix) + kProtectedPrefix.size();
    for (const std::string& corrupt :
         {saved.substr(0, at) + "AAAA" + saved.substr(at + 4),
          saved.substr(0, at) + saved.substr(at + 40),
          saved.substr(0, at) + "!!not base64!!" + saved.substr(saved.find('"', at))}) {
        WriteWholeFile(ConfigPath(), corrupt);
        EXPECT_EQ(Load().wifiPassword, u"");
    }
}

TEST_F(SettingsFile, MalformedKeyFileIsReplacedWhenAPasswordIsProtected) {
    std::filesystem::create_directories(folder.path() + "keys");
    WriteWholeFile(KeyPath(), "short");
    SettingsValues values = BuiltIn();
    values.wifiPassword = u"abcdefgh";
    ASSERT_TRUE(Save(values));
    EXPECT_EQ(std::filesystem::file_size(KeyPath()), 32u);
    PasswordProtector fresh(KeyPath());
    EXPECT_EQ(LoadSettingsFile(ConfigPath(), BuiltIn(), fresh).wifiPassword, u"abcdefgh");
}

TEST_F(SettingsFile, UnusableKeyStoresNoPasswordRatherThanClearText) {
    PasswordProtector blocked(folder.path() + "config.cfg/key");  // parent is a file
    WriteWholeFile(ConfigPath(), "{}");
    SettingsValues values = BuiltIn();
    values.wifiPassword = u"abcdefgh";
    const std::string text = RenderSettingsText(values, blocked);
    EXPECT_EQ(text.find("abcdefgh"), std::string::npos);
    EXPECT_NE(text.find("\"passwd\" : \"\""), std::string::npos) << text;
}

// Fault injection at the system-call seam: the disk fills up, fsync or rename fails.
ssize_t FailingWrite(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
ssize_t ShortWriteThenFull(int fd, const void* data, size_t length) {
    static bool wroteOnce = false;
    wroteOnce = !wroteOnce;
    if (!wroteOnce) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, length > 10 ? 10 : length);
}
int FailingFsync(int) {
    errno = EIO;
    return -1;
}
int FailingRename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

TEST_F(SettingsFile, FailedSaveLeavesThePreviousFileWholeAndNoTemporaryFile) {
    SettingsValues old = BuiltIn();
    old.wifiName = u"old";
    ASSERT_TRUE(Save(old));
    const std::string before = ReadWholeFile(ConfigPath());
    SettingsValues changed = old;
    changed.wifiName = u"new";
    const std::string text = RenderSettingsText(changed, protector);

    const struct {
        const char* name;
        FileWriteCalls calls;
        const char* cause;
    } failures[] = {
        {"disk full", {FailingWrite, ::fsync, std::rename}, "No space left on device"},
        {"short write, then full", {ShortWriteThenFull, ::fsync, std::rename}, "No space"},
        {"fsync fails", {::write, FailingFsync, std::rename}, "Input/output error"},
        {"rename fails", {::write, ::fsync, FailingRename}, "Invalid cross-device link"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        std::string error;
        EXPECT_FALSE(ReplaceFileContents(ConfigPath(), text, &error, failure.calls));
        EXPECT_EQ(error.rfind("cannot write " + ConfigPath() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(failure.cause), std::string::npos) << error;
        EXPECT_EQ(ReadWholeFile(ConfigPath()), before);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
        }
    }
    EXPECT_EQ(Load().wifiName, u"old");
}

TEST_F(SettingsFile, SaveIntoAMissingFolderFailsWithItsCause) {
    std::string error;
    EXPECT_FALSE(SaveSettingsFile(folder.path() + "gone/config.cfg", BuiltIn(), protector, &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST_F(SettingsFile, SaveKeepsTheModeOfTheFileItReplaces) {
    ASSERT_TRUE(Save(BuiltIn()));
    ASSERT_EQ(chmod(ConfigPath().c_str(), 0640), 0);
    ASSERT_TRUE(Save(BuiltIn()));
    struct stat info {};
    ASSERT_EQ(stat(ConfigPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace orvx
