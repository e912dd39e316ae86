/*
 * Tests the settings file layer against real files in a fresh temporary folder. It covers loading,
 * parsing, rendering and saving SettingsValues, sealing the WiFi password with a
 * PasswordProtector, replacing the file through injectable system calls, and the start-up routine
 * that decides whether the file may be rewritten. The SettingsFile fixture ties a config path and
 * a key path to the folder and wraps the library calls with them. SettingsStart extends it to run
 * LoadSettingsAtStart under a watchdog and collect the notes it reports. Most rejection and
 * refusal cases check that the built-in values are used and the file on disk keeps its bytes.
 */
#include "app/core/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/safe_file_write.h"
#include "base/text.h"
#include "temp_folder.h"
#include "tests/support/settings_text.h"

namespace orvx {
namespace {

using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

class SettingsFile : public ::testing::Test {
protected:
    // Paths are built by plain concatenation, so both rely on folder.path() ending with a
    // separator.
    std::string ConfigPath() const { return folder.path() + "config.cfg"; }
    // The key sits in a subfolder that does not exist at first; the password test later finds it
    // created with mode 0600 once a password has been protected.
    std::string KeyPath() const { return folder.path() + "keys/key"; }

    // The builtIn values are what the loader falls back to; tests compare whole results against
    // them to prove nothing from a rejected file got through.
    SettingsValues Load(const SettingsValues& builtIn = BuiltIn()) {
        return LoadSettingsFile(ConfigPath(), builtIn, protector);
    }
    // The error pointer is nullptr, so callers of this helper see a failure only through the false
    // return.
    bool Save(const SettingsValues& values) {
        return SaveSettingsFile(ConfigPath(), values, protector, nullptr);
    }

    // Only language and the two folders are set; the WiFi fields stay empty, which several tests
    // rely on when they compare against these values.
    static SettingsValues BuiltIn() {
        SettingsValues values;
        values.language = 1;
        values.videoFolder = u"/opt/orvx/video/";
        values.pictureFolder = u"/opt/orvx/picture/";
        return values;
    }

    TempFolder folder;
    // Declared after folder on purpose: members are constructed in declaration order, so KeyPath()
    // can already use folder.path() here.
    PasswordProtector protector{KeyPath()};
};

// With no file present, Load yields the built-ins unchanged; saving them must produce exactly the
// styled layout that the support helper renders.
TEST_F(SettingsFile, FirstStartWritesTheBuiltInValuesInTheStyledLayout) {
    const SettingsValues loaded = Load();
    EXPECT_EQ(loaded, BuiltIn());
    ASSERT_TRUE(Save(loaded));
    EXPECT_EQ(ReadWholeFile(ConfigPath()),
              test::StyledSettingsText("/opt/orvx/picture/", "/opt/orvx/video/", 1));
}

// Absent members read as empty strings rather than as built-in values, so the built-in folders are
// not merged in; the save then writes every member.
TEST_F(SettingsFile, FileHoldingOnlyLanguageGivesEmptyFoldersAndIsWrittenBackWhole) {
    WriteWholeFile(ConfigPath(), "{ \"language\" : 1 }");
    const SettingsValues loaded = Load();
    EXPECT_EQ(loaded.language, 1);
    EXPECT_EQ(loaded.videoFolder, u"");
    EXPECT_EQ(loaded.pictureFolder, u"");
    EXPECT_EQ(loaded.wifiName, u"");
    EXPECT_EQ(loaded.wifiPassword, u"");
    ASSERT_TRUE(Save(loaded));
    EXPECT_EQ(ReadWholeFile(ConfigPath()), test::StyledSettingsText("", "", 1));
}

TEST_F(SettingsFile, RejectedFilesKeepTheBuiltInValues) {
    // Each text is rejected as a whole: comments of either kind, a number, string or array as
    // root, a trailing comma, an empty file and leading bytes that are not JSON.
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
        // Every case overwrites the same file, so no case can see another's text.
        WriteWholeFile(ConfigPath(), text);
        EXPECT_EQ(Load(), BuiltIn());
    }
}

// The interface shows English for every language value but 0; so does the reader. A member of
// the wrong type rejects the whole file, with the member named.
TEST_F(SettingsFile, MembersOfTheWrongTypeRejectTheFileAndAnyLanguageButZeroIsEnglish) {
    // When problem is nullptr the text must parse and the expected fields are compared; otherwise
    // the reported problem must start with that text.
    struct Case {
        const char* text;
        const char* problem;  // nullptr: the file is read
        int32_t language;
        std::u16string video, name;
    };
    // A shared prefix for rows where only the start of the message is checked.
    const char* const notLanguage = "\"language\" holds ";
    // Worked cases: 7 and -1 both read as language 1, while 0 and 0.0 read as 0; 1.0 counts as a
    // whole number but 1.5 does not; 4294967296 is 2^32 and does not fit 32 bits; a missing
    // language reads as 0, as in the {} row; unknown members are ignored beside a known one, but a
    // file of unknown members alone is rejected.
    const Case cases[] = {
        {R"({"language":7})", nullptr, 1, u"", u""},
        {R"({"language":-1})", nullptr, 1, u"", u""},
        {R"({"language":1.0})", nullptr, 1, u"", u""},
        {R"({"language":0.0})", nullptr, 0, u"", u""},
        {R"({"SaveFilePath":{"video":"/v/"}})", nullptr, 0, u"/v/", u""},
        {R"({"language":0,"WifiInfo":{"name":"cam"}})", nullptr, 0, u"", u"cam"},
        {R"({"language":1,"SaveFilePath":{},"WifiInfo":{}})", nullptr, 1, u"", u""},
        {R"({"language":"1","SaveFilePath":{"video":"/v/"}})",
         "\"language\" holds a string, not a 32-bit whole number", 0, u"", u""},
        {R"({"language":"0"})", notLanguage, 0, u"", u""},
        {R"({"language":1.5})", "\"language\" holds a number, not a 32-bit whole number", 0, u"",
         u""},
        {R"({"language":true})", "\"language\" holds true or false, not", 0, u"", u""},
        {R"({"language":false})", notLanguage, 0, u"", u""},
        {R"({"language":4294967296})", notLanguage, 0, u"", u""},
        {R"({"language":[0]})", "\"language\" holds an array, not", 0, u"", u""},
        {R"({"language":null})", "\"language\" holds null, not", 0, u"", u""},
        {R"({"language":1,"SaveFilePath":"/v/"})", "\"SaveFilePath\" holds a string, not an object",
         0, u"", u""},
        {R"({"language":1,"SaveFilePath":[1,2]})", "\"SaveFilePath\" holds an array, not an object",
         0, u"", u""},
        {R"({"language":1,"SaveFilePath":{"video":{"x":1}}})",
         "\"SaveFilePath\"/\"video\" holds an object, not a string", 0, u"", u""},
        {R"({"language":1,"SaveFilePath":{"picture":3}})",
         "\"SaveFilePath\"/\"picture\" holds a number, not a string", 0, u"", u""},
        {R"({"language":1,"WifiInfo":{"name":null}})",
         "\"WifiInfo\"/\"name\" holds null, not a string", 0, u"", u""},
        {R"({"language":1,"WifiInfo":{"name":"cam","passwd":5}})",
         "\"WifiInfo\"/\"passwd\" holds a number, not a string", 0, u"", u""},
        {R"({"language":1,"WifiInfo":true})", "\"WifiInfo\" holds true or false, not an object", 0,
         u"", u""},
        {R"({"theme":"dark","fontSize":12})",
         "it holds none of the settings' members (\"fontSize\", ...)", 0, u"", u""},
        {R"({"language":1,"theme":"dark"})", nullptr, 1, u"", u""},
        {R"({})", nullptr, 0, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string problem;
        // ParseSettingsText works on the text alone, with no file and no size limit, and reports
        // its reason through the pointer.
        const std::optional<SettingsValues> parsed = ParseSettingsText(c.text, protector, &problem);
        if (c.problem != nullptr) {
            EXPECT_FALSE(parsed.has_value());
            EXPECT_TRUE(problem.starts_with(c.problem)) << problem;
            // The same text written as the config file must also leave the built-ins, so the
            // loader applies the same check as the parser.
            WriteWholeFile(ConfigPath(), c.text);
            EXPECT_EQ(Load(), BuiltIn());
            continue;
        }
        // ASSERT rather than EXPECT, so parsed is never dereferenced when empty.
        ASSERT_TRUE(parsed.has_value()) << problem;
        EXPECT_EQ(parsed->language, c.language);
        EXPECT_EQ(parsed->videoFolder, c.video);
        EXPECT_EQ(parsed->wifiName, c.name);
        // No row sets passwd, so the password is expected empty in every accepted case.
        EXPECT_EQ(parsed->wifiPassword, u"");
    }
}

// jsoncpp throws for nesting beyond its stack limit; a settings file must never end the program.
TEST_F(SettingsFile, DeeplyNestedAndOversizedFilesAreRejectedWithAReason) {
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"2 KB of brackets", std::string(2048, '['), "stackLimit"},
        {"nested objects",
         [] {
             std::string text;
             for (int i = 0; i < 1500; ++i)
                 text += "{\"a\":";
             return text + "1" + std::string(1500, '}');
         }(),
         "stackLimit"},
        {"nested inside a member", "{\"language\":" + std::string(5000, '[') + "]", "stackLimit"},
        {"more than 1 MiB", "{\"WifiInfo\":{\"name\":\"" + std::string(1 << 20, 'x') + "\"}}",
         "larger than 1 MiB"},
        {"a broken object", "{ \"language\" : 1,\n \"WifiInfo\" : ", "line 2, column 15"},
        {"a comment", "{ \"language\" : 1 // English\n}", "comment"},
        {"an array root", "[1]", "not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Texts over 1 MiB reach only the file path, because the parser itself has no size limit.
        if (c.text.size() <= (1u << 20)) {  // the size limit is the file reader's
            std::string problem;
            EXPECT_FALSE(ParseSettingsText(c.text, protector, &problem).has_value());
            EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        }
        WriteWholeFile(ConfigPath(), c.text);
        // ReadSettingsFile reports a state, the values in effect and the reason; each case must be
        // Unparsable, keep the built-ins and carry the same reason as the parser.
        const SettingsFileRead read = ReadSettingsFile(ConfigPath(), BuiltIn(), protector);
        EXPECT_EQ(read.state, SettingsFileState::Unparsable);
        EXPECT_EQ(read.values, BuiltIn());
        EXPECT_NE(read.problem.find(c.reason), std::string::npos) << read.problem;
    }
}

// Non-ASCII text, quotes and backslashes are written as raw bytes or short escapes, and must read
// back equal.
TEST_F(SettingsFile, NonAsciiFoldersSurviveSaveAndLoadAsUtf8Bytes) {
    SettingsValues values = BuiltIn();
    values.videoFolder = u"/home/użytkownik/视频/";
    values.pictureFolder = u"/home/me/Bilder \"alt\"\\\U0001F4F7/";
    values.wifiName = u"Kamera-Ä";
    ASSERT_TRUE(Save(values));
    const std::string text = ReadWholeFile(ConfigPath());
    // The search text is the converted form of the same literal with its quotes, so the folder
    // must appear unescaped in the file.
    EXPECT_NE(text.find(WideToAnsi(u"\"/home/użytkownik/视频/\"")), std::string::npos) << text;
    // The quote becomes \", the backslash becomes \\, and the supplementary character appears as
    // its four raw bytes rather than an escape.
    EXPECT_NE(text.find("Bilder \\\"alt\\\"\\\\\xF0\x9F\x93\xB7/"), std::string::npos) << text;
    EXPECT_EQ(text.find("\\u"), std::string::npos) << text;
    EXPECT_EQ(Load(), values);
}

TEST_F(SettingsFile, ControlCharactersStayEscapedAndRoundTrip) {
    SettingsValues values = BuiltIn();
    // A tab and a 0x01 control character, then a literal backslash followed by u00e9, which must
    // not come back as a single character.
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
    // No part of the clear text may reach the file.
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_NE(text.find(std::string("\"passwd\" : \"") + std::string(kProtectedPrefix)),
              std::string::npos)
        << text;
    // A new protector on the same key path can only open the value if the key was stored on disk,
    // not just held by the first protector.
    PasswordProtector another(KeyPath());
    EXPECT_EQ(LoadSettingsFile(ConfigPath(), BuiltIn(), another), values);

    struct stat info {};
    ASSERT_EQ(stat(KeyPath().c_str(), &info), 0);
    // Only the permission bits are compared, so the file type bits do not matter.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A passwd value without the protected prefix is read as clear text; saving it again seals it.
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
    // Protecting once makes otherUser create its own key, so the later failure comes from a
    // mismatched key rather than from a missing one.
    ASSERT_TRUE(otherUser.Protect("x").has_value());  // has a key of its own
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSettingsFile(ConfigPath(), BuiltIn(), otherUser).wifiPassword, u"");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the WiFi password stored in the settings cannot be read"),
              std::string::npos)
        << said;
    // The note must not repeat the password.
    EXPECT_EQ(said.find("12345678"), std::string::npos);

    // No key file exists at this path, so the sealed value cannot be opened and also reads as
    // empty.
    PasswordProtector noKey(folder.path() + "missing/key");
    EXPECT_EQ(LoadSettingsFile(ConfigPath(), BuiltIn(), noKey).wifiPassword, u"");

    // at is the index just past the prefix, where the encoded sealed bytes begin.
    const size_t at = saved.find(kProtectedPrefix) + kProtectedPrefix.size();
    // afterPassword runs from the closing quote of the passwd value to the end, so each corrupt
    // text stays well-formed JSON.
    const std::string afterPassword = saved.substr(saved.find('"', at));
    const struct {
        const char* name;
        std::string text;
    } corrupt[] = {
        {"first bytes changed", saved.substr(0, at) + "AAAA" + saved.substr(at + 4)},
        {"cut short", saved.substr(0, at) + saved.substr(at + 40)},
        {"not base64", saved.substr(0, at) + "!!not base64!!" + afterPassword},
        {"nothing after the prefix", saved.substr(0, at) + afterPassword},
        {"too short for a nonce", saved.substr(0, at) + "AAAA" + afterPassword},
    };
    // Each damaged value must read as empty rather than fail the whole file.
    for (const auto& c : corrupt) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(ConfigPath(), c.text);
        EXPECT_EQ(Load().wifiPassword, u"");
    }
    // The prefix alone opens to an empty string.
    EXPECT_EQ(protector.Reveal(kProtectedPrefix), "");
}

// A five-byte key file is not a usable key; protecting a password replaces it with a 32-byte one.
TEST_F(SettingsFile, MalformedKeyFileIsReplacedWhenAPasswordIsProtected) {
    std::filesystem::create_directories(folder.path() + "keys");
    WriteWholeFile(KeyPath(), "short");
    SettingsValues values = BuiltIn();
    values.wifiPassword = u"abcdefgh";
    ASSERT_TRUE(Save(values));
    EXPECT_EQ(std::filesystem::file_size(KeyPath()), 32u);
    // A fresh protector reads the new key from disk, proving the replacement was stored.
    PasswordProtector fresh(KeyPath());
    EXPECT_EQ(LoadSettingsFile(ConfigPath(), BuiltIn(), fresh).wifiPassword, u"abcdefgh");
}

TEST_F(SettingsFile, UnusableKeyStoresNoPasswordRatherThanClearText) {
    // config.cfg is created as a regular file below, so no folder can be made at this key path and
    // no key can exist.
    PasswordProtector blocked(folder.path() + "config.cfg/key");  // parent is a file
    WriteWholeFile(ConfigPath(), "{}");
    SettingsValues values = BuiltIn();
    values.wifiPassword = u"abcdefgh";
    // Without a key the password is written as an empty string, never as clear text.
    const std::string text = RenderSettingsText(values, blocked);
    EXPECT_EQ(text.find("abcdefgh"), std::string::npos);
    EXPECT_NE(text.find("\"passwd\" : \"\""), std::string::npos) << text;
}

// Fault injection at the system-call seam: the disk fills up, fsync or rename fails.
ssize_t FailingWrite(int, const void*, size_t) {
    // Every write fails as if the disk were full.
    errno = ENOSPC;
    return -1;
}
ssize_t ShortWriteThenFull(int fd, const void* data, size_t length) {
    // The static flag flips on every call and lives across calls and tests: odd calls write at
    // most 10 bytes, even calls fail, so a writer that retries after a short write meets a full
    // disk on its second call.
    static bool wroteOnce = false;
    wroteOnce = !wroteOnce;
    if (!wroteOnce) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, length > 10 ? 10 : length);
}
// Flushing to disk fails with an I/O error.
int FailingFsync(int) {
    errno = EIO;
    return -1;
}
// The final rename fails as if the two paths lay on different file systems.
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
    // The text is rendered once and handed straight to ReplaceFileContents, so only the file
    // replacement is under test.
    const std::string text = RenderSettingsText(changed, protector);

    const struct {
        const char* name;
        // FileWriteCalls holds the write, fsync and rename functions in that order; each row swaps
        // one of them for a failing one.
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
        // rfind with position 0 returns 0 only when the error starts with this text.
        EXPECT_EQ(error.rfind("cannot write " + ConfigPath() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(failure.cause), std::string::npos) << error;
        EXPECT_EQ(ReadWholeFile(ConfigPath()), before);
        // Scanning the folder shows the temporary file was removed after each failure.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
        }
    }
    // A normal load after all failures still sees the old name.
    EXPECT_EQ(Load().wifiName, u"old");
}

TEST_F(SettingsFile, SaveIntoAMissingFolderFailsWithItsCause) {
    std::string error;
    // The parent folder does not exist, so the save fails and the error must carry the system's
    // reason.
    EXPECT_FALSE(SaveSettingsFile(folder.path() + "gone/config.cfg", BuiltIn(), protector, &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// A save must give the file it writes the mode of the file it replaces, here 0640 rather than
// whatever a new file would get.
TEST_F(SettingsFile, SaveKeepsTheModeOfTheFileItReplaces) {
    ASSERT_TRUE(Save(BuiltIn()));
    ASSERT_EQ(chmod(ConfigPath().c_str(), 0640), 0);
    ASSERT_TRUE(Save(BuiltIn()));
    struct stat info {};
    ASSERT_EQ(stat(ConfigPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// The start of the program with real files in a fresh folder: what the folder holds before,
// what the start reads, what it leaves and what it tells.
class SettingsStart : public SettingsFile {
protected:
    // WithoutBlocking returns an empty optional when the call blocks, for instance on a FIFO; a
    // default SettingsAtStart is then returned so the test fails on its checks instead of hanging.
    SettingsAtStart Start() {
        notes.clear();
        std::optional<SettingsAtStart> start = test::WithoutBlocking(
            [&] { return LoadSettingsAtStart(ConfigPath(), BuiltIn(), protector, &notes); },
            ConfigPath());
        EXPECT_TRUE(start.has_value()) << "the start blocked";
        return start.value_or(SettingsAtStart{});
    }
    // Joins the notes with newlines so one find can search them all and failures print them.
    std::string Notes() const {
        std::string all;
        for (const std::string& note : notes)
            all += note + "\n";
        return all;
    }
    // The exact text a file written from the built-in values holds.
    std::string BuiltInText() { return RenderSettingsText(BuiltIn(), protector); }

    std::vector<std::string> notes;
};

// Each case: an unparsable file is copied to the first free name among .bad, .bad.1, .bad.2 and so
// on, then replaced by the built-in values, and older copies stay untouched.
TEST_F(SettingsStart, UnparsableFileIsKeptAsideBeforeTheBuiltInValuesAreWritten) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> taken;  // copies kept at earlier starts
        const char* copyName;
    } cases[] = {
        {"broken JSON",
         "{ \"language\" : 1, \"SaveFilePath\" : { \"video\" : \"/my/",
         {},
         "config.cfg.bad"},
        {"2 KB of brackets", std::string(2048, '['), {}, "config.cfg.bad"},
        {"earlier copies kept",
         "{ oops",
         {"config.cfg.bad", "config.cfg.bad.1"},
         "config.cfg.bad.2"},
        {"language as a string",
         R"({"language":"1","WifiInfo":{"name":"cam"}})",
         {},
         "config.cfg.bad"},
        {"folders as an array", R"({"language":1,"SaveFilePath":[1,2]})", {}, "config.cfg.bad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied per case so copies from earlier cases do not shift the names
        // taken.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        WriteWholeFile(ConfigPath(), c.text);
        for (const std::string& name : c.taken)
            WriteWholeFile(folder.path() + name, "older " + name);

        const SettingsAtStart start = Start();
        EXPECT_EQ(start.values, BuiltIn());
        // Once the old text is kept aside, the start may write the file.
        EXPECT_TRUE(start.mayWrite);
        const std::string copy = folder.path() + c.copyName;
        EXPECT_EQ(ReadWholeFile(copy), c.text);
        EXPECT_EQ(ReadWholeFile(ConfigPath()), BuiltInText());
        for (const std::string& name : c.taken)
            EXPECT_EQ(ReadWholeFile(folder.path() + name), "older " + name);
        EXPECT_NE(Notes().find(ConfigPath() + " holds no settings ("), std::string::npos)
            << Notes();
        EXPECT_NE(Notes().find("kept as " + copy), std::string::npos) << Notes();
    }
}

TEST_F(SettingsStart, UnparsableFileThatCannotBeKeptAsideIsLeftAsItIs) {
    // The folder named .bad and the 999 dangling links .bad.1 to .bad.999 leave no name free for a
    // copy.
    WriteWholeFile(ConfigPath(), "{ oops");
    // Every name a copy could take is taken by something that is not a file to replace.
    std::filesystem::create_directories(folder.path() + "config.cfg.bad");
    for (int i = 1; i < 1000; ++i)
        symlink("nowhere", (folder.path() + "config.cfg.bad." + std::to_string(i)).c_str());
    const SettingsAtStart start = Start();
    // With no copy possible, the start must neither write nor change the file.
    EXPECT_FALSE(start.mayWrite);
    EXPECT_EQ(ReadWholeFile(ConfigPath()), "{ oops");
    EXPECT_NE(Notes().find("cannot be kept aside (cannot create"), std::string::npos) << Notes();
}

// Each row: how the folder is prepared, and whether the file is then read.
TEST_F(SettingsStart, FilesTheUserProtectedAreNeverReplaced) {
    // The user's text sets a name, so a read can be told from the built-ins.
    const std::string userText = "{\"language\":1,\"WifiInfo\":{\"name\":\"cam\"}}";
    const struct {
        const char* name;
        mode_t mode;
        bool read;
        const char* note;
    } cases[] = {
        {"read-only", 0444, true, "cannot write CONFIG: it is read-only; it is left as it is"},
        {"no read permission", 0200, false, "cannot read CONFIG: Permission denied; it is left"},
        {"no permission at all", 0000, false, "cannot read CONFIG: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ConfigPath());
        WriteWholeFile(ConfigPath(), userText);
        ASSERT_EQ(chmod(ConfigPath().c_str(), c.mode), 0);

        const SettingsAtStart start = Start();
        EXPECT_EQ(start.values.wifiName, c.read ? u"cam" : u"");
        // Language is 1 in both the file and the built-ins, so this holds whether the file was
        // read or not.
        EXPECT_EQ(start.values.language, 1);
        std::string note = c.note;
        // Six is the length of "CONFIG", the placeholder replaced by the real path.
        note.replace(note.find("CONFIG"), 6, ConfigPath());
        EXPECT_NE(Notes().find(note), std::string::npos) << Notes();
        // Later saves (the settings page) leave it alone as well.
        std::string error;
        // Later saves, such as those from the settings page, must refuse the file as well.
        EXPECT_FALSE(SaveSettingsFile(ConfigPath(), BuiltIn(), protector, &error));
        EXPECT_NE(error.find("it is left as it is"), std::string::npos) << error;

        // Permission is restored so the content can be read back and the folder removed.
        chmod(ConfigPath().c_str(), 0600);
        EXPECT_EQ(ReadWholeFile(ConfigPath()), userText);
        struct stat info {};
        ASSERT_EQ(stat(ConfigPath().c_str(), &info), 0);
        // Still a regular file, so nothing was put in its place.
        EXPECT_TRUE(S_ISREG(info.st_mode));
    }
}

// A link at the config path is followed for reading and writing; the link itself and its stored
// text stay as they were.
TEST_F(SettingsStart, SymbolicLinkIsFollowedAndStays) {
    const struct {
        const char* name;
        std::string linkText;  // as stored in the link
        std::string target;    // the file it names
        bool targetExists;
    } cases[] = {
        {"relative link", "dotfiles/orvx.json", folder.path() + "dotfiles/orvx.json", true},
        {"absolute link", folder.path() + "dotfiles/abs.json", folder.path() + "dotfiles/abs.json",
         true},
        {"link to a link", "second-link", folder.path() + "dotfiles/orvx.json", true},
        {"link to a missing file", "dotfiles/new.json", folder.path() + "dotfiles/new.json", false},
    };
    std::filesystem::create_directories(folder.path() + "dotfiles");
    // second-link stores a relative path, so the "link to a link" case resolves twice before
    // reaching the file.
    ASSERT_EQ(symlink("dotfiles/orvx.json", (folder.path() + "second-link").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ConfigPath());
        // The target is removed first so the missing-file case starts clean and other cases start
        // from fresh text.
        std::filesystem::remove(c.target);
        if (c.targetExists)
            WriteWholeFile(c.target, "{\"language\":1,\"WifiInfo\":{\"name\":\"linked\"}}");
        ASSERT_EQ(symlink(c.linkText.c_str(), ConfigPath().c_str()), 0);

        const SettingsAtStart start = Start();
        EXPECT_EQ(start.values.wifiName, c.targetExists ? u"linked" : u"");
        EXPECT_TRUE(start.mayWrite);
        EXPECT_TRUE(std::filesystem::is_symlink(ConfigPath()));
        EXPECT_EQ(std::filesystem::read_symlink(ConfigPath()).string(), c.linkText);
        // For a missing target the built-ins are written through the link; otherwise the values
        // read are written back in the styled layout.
        SettingsValues expected = c.targetExists ? start.values : BuiltIn();
        EXPECT_EQ(ReadWholeFile(c.target), RenderSettingsText(expected, protector));
        // No case adds a note, so a link is not by itself a reason to report.
        EXPECT_TRUE(Notes().empty()) << Notes();
    }
}

// A link may name any file of the user's; one that holds no settings is neither copied aside
// nor replaced, and later saves leave it alone too.
TEST_F(SettingsStart, LinkToAFileThatHoldsNoSettingsLeavesThatFileAlone) {
    const struct {
        const char* name;
        std::string text;
        const char* problem;
    } cases[] = {
        {"notes", "Buy milk.\nCall the plumber.\n", "line 1, column 1: "},
        {"wrong member type", R"({"language":"1"})", "\"language\" holds a string"},
        {"another program's JSON", R"({"editor":{"theme":"dark"}})",
         "it holds none of the settings' members (\"editor\""},
        {"JSON with a member of ours of the wrong type", R"({"editor":{},"WifiInfo":[1]})",
         "\"WifiInfo\" holds an array"},
        {"2 KB of brackets", std::string(2048, '['), "Exceeded stackLimit"},
    };
    const std::string target = folder.path() + "notes.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ConfigPath());
        WriteWholeFile(target, c.text);
        ASSERT_EQ(symlink("notes.txt", ConfigPath().c_str()), 0);

        const SettingsAtStart start = Start();
        // The start neither copies nor writes, yet still runs with the built-in values.
        EXPECT_FALSE(start.mayWrite);
        EXPECT_EQ(start.values, BuiltIn());
        // Exactly one note is reported, naming the link, its target and the reason.
        ASSERT_EQ(notes.size(), 1u) << Notes();
        EXPECT_TRUE(notes[0].starts_with(ConfigPath() + " links to " + target +
                                         ", which holds no settings (" + c.problem))
            << notes[0];
        EXPECT_TRUE(notes[0].ends_with("); it is left as it is and built-in values are used"))
            << notes[0];
        EXPECT_EQ(ReadWholeFile(target), c.text);
        // No copy is made beside the target.
        EXPECT_FALSE(std::filesystem::exists(target + ".bad"));
        EXPECT_TRUE(std::filesystem::is_symlink(ConfigPath()));
    }
}

TEST_F(SettingsStart, SomethingElseUnderTheNameIsRefusedAtOnceAndLeftAlone) {
    for (const test::ForeignNode kind :
         {test::ForeignNode::Fifo, test::ForeignNode::Device, test::ForeignNode::Folder,
          test::ForeignNode::OtherUsersFile}) {
        SCOPED_TRACE(test::NameOf(kind));
        std::filesystem::remove_all(ConfigPath());
        // MakeForeignNode returns a reason when it cannot create that kind of node; the case is
        // then skipped with a printed line.
        if (const std::string cannot = test::MakeForeignNode(kind, ConfigPath(), "{}");
            !cannot.empty()) {
            std::printf("skipped %s: %s\n", test::NameOf(kind), cannot.c_str());
            continue;
        }
        struct stat before {};
        // lstat examines the node at the path itself rather than anything it names.
        ASSERT_EQ(lstat(ConfigPath().c_str(), &before), 0);

        const SettingsAtStart start = Start();
        EXPECT_FALSE(start.mayWrite);
        EXPECT_EQ(start.values, BuiltIn());
        EXPECT_NE(Notes().find(ConfigPath() + " is refused: "), std::string::npos) << Notes();
        std::string error;
        EXPECT_FALSE(SaveSettingsFile(ConfigPath(), BuiltIn(), protector, &error));
        struct stat after {};
        ASSERT_EQ(lstat(ConfigPath().c_str(), &after), 0);
        // Same inode, mode and owner afterwards show the node was not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
}

// Removal depends on both the age and the name of a leftover: the fresh file with the same form of
// suffix stays, and so does the one as old but named differently.
TEST_F(SettingsStart, LeftoversOfAnInterruptedSaveAreRemovedButNotASaveInProgress) {
    WriteWholeFile(ConfigPath(), BuiltInText());
    const std::string old = ConfigPath() + ".tmp-Ab12Cd";
    const std::string fresh = ConfigPath() + ".tmp-Zz99Yy";
    const std::string unrelated = ConfigPath() + ".tmp-notours";
    for (const std::string& path : {old, fresh, unrelated})
        WriteWholeFile(path, "{ half");
    // Backdating by an hour makes these two files old enough to count as abandoned.
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(old, hourAgo);
    std::filesystem::last_write_time(unrelated, hourAgo);

    Start();
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(fresh));  // another instance may be saving right now
    EXPECT_TRUE(std::filesystem::exists(unrelated));
    EXPECT_NE(Notes().find("removed " + old + ", left over by an interrupted save"),
              std::string::npos)
        << Notes();
    // The valid config file is left as it was.
    EXPECT_EQ(ReadWholeFile(ConfigPath()), BuiltInText());
}

TEST_F(SettingsFile, KeyFileThatIsSomethingElseIsRefusedAndLeftAlone) {
    std::filesystem::create_directories(folder.path() + "keys");
    for (const test::ForeignNode kind :
         {test::ForeignNode::Fifo, test::ForeignNode::Device, test::ForeignNode::Folder,
          test::ForeignNode::OtherUsersFile}) {
        SCOPED_TRACE(test::NameOf(kind));
        std::filesystem::remove_all(KeyPath());
        // The node gets 32 bytes of content, so only its kind can be the reason for refusal.
        if (const std::string cannot = test::MakeForeignNode(kind, KeyPath(), std::string(32, 'k'));
            !cannot.empty()) {
            std::printf("skipped %s: %s\n", test::NameOf(kind), cannot.c_str());
            continue;
        }
        struct stat before {};
        ASSERT_EQ(lstat(KeyPath().c_str(), &before), 0);
        PasswordProtector refused(KeyPath());
        const auto stored =
            test::WithoutBlocking([&] { return refused.Protect("abcdefgh"); }, KeyPath());
        ASSERT_TRUE(stored.has_value()) << "Protect blocked";
        EXPECT_FALSE(stored->has_value());  // nothing sealed with a key that is not the user's
        const auto revealed = test::WithoutBlocking(
            [&] { return refused.Reveal(std::string(kProtectedPrefix) + "AAAA"); }, KeyPath());
        ASSERT_TRUE(revealed.has_value()) << "Reveal blocked";
        struct stat after {};
        ASSERT_EQ(lstat(KeyPath().c_str(), &after), 0);
        // Same inode and owner afterwards show the key node was neither replaced nor taken over.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
}

}  // namespace
}  // namespace orvx
