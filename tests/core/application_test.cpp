// Application reads its folders when it is constructed, once per process, so this executable
// points the executable's folder and the user's folders at fresh test folders before anything
// touches Application.
#include "app/core/application.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "base/text.h"
#include "temp_folder.h"
#include "tests/support/settings_text.h"

namespace orvx {
namespace {

using test::ReadWholeFile;
using test::TempFolder;

class ApplicationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folders = new TempFolder();
        std::filesystem::create_directories(folders->path() + "exe");
        setenv("XDG_CONFIG_HOME", (folders->path() + "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folders->path().c_str(), 1);
        setenv("LC_ALL", "zh_CN.UTF-8", 1);
        SetModuleFolderForTesting(AnsiToWide(folders->path() + "exe/"));
    }
    static void TearDownTestSuite() {
        SetModuleFolderForTesting(u"");
        delete folders;
    }
    static std::string Exe() { return folders->path() + "exe/"; }

    static TempFolder* folders;
};
TempFolder* ApplicationTest::folders = nullptr;

TEST_F(ApplicationTest, FirstStartWritesBuiltInValuesBesideTheExecutable) {
    Application& app = Application::Instance();
    app.LoadSettings();
    EXPECT_EQ(ReadWholeFile(Exe() + "config.cfg"),
              test::StyledSettingsText(Exe() + "picture/", Exe() + "video/", 0));
    EXPECT_EQ(app.Settings().videoFolder, AnsiToWide(Exe() + "video/"));
}

TEST_F(ApplicationTest, SettingsChangedInMemoryReachTheFileAtTheNextSave) {
    Application& app = Application::Instance();
    SettingsValues values = app.Settings();
    values.language = 1;
    values.wifiName = u"inspection-cam";
    values.wifiPassword = u"pa55word";
    app.SetSettings(values);
    ASSERT_TRUE(app.SaveSettings());
    const std::string text = ReadWholeFile(Exe() + "config.cfg");
    EXPECT_NE(text.find("\"name\" : \"inspection-cam\""), std::string::npos);
    EXPECT_EQ(text.find("pa55word"), std::string::npos);

    app.SetSettings(Application::BuiltInSettings());
    app.LoadSettings();
    EXPECT_EQ(app.Settings(), values);
}

TEST_F(ApplicationTest, InstanceIsOneObjectForEveryThread) {
    std::vector<Application*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] {
            seen[i] = &Application::Instance();
            seen[i]->Settings();
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<Application*>(seen.begin(), seen.end()).size(), 1u);
}

TEST_F(ApplicationTest, ModuleFolderIsTheExecutablesFolderWithATrailingSlash) {
    SetModuleFolderForTesting(u"");
    const std::string real = WideToAnsi(ModuleFolder());
    SetModuleFolderForTesting(AnsiToWide(Exe()));
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(real + "orvx_test_core_application")) << real;
}

TEST_F(ApplicationTest, UnwritableExecutableFolderSendsFilesToTheUsersFolders) {
    // Running as root makes every existing folder writable, so a folder that does not exist
    // stands in for a system-wide install.
    SetModuleFolderForTesting(AnsiToWide(folders->path() + "usr/bin/"));
    setenv("HOME", (folders->path() + "home").c_str(), 1);
    EXPECT_EQ(DataFolder(), AnsiToWide(folders->path() + "config/orvx/"));
    EXPECT_EQ(DefaultVideoFolder(), AnsiToWide(folders->path() + "home/Videos/"));
    EXPECT_EQ(DefaultPictureFolder(), AnsiToWide(folders->path() + "home/Pictures/"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DataFolder(), AnsiToWide(folders->path() + "home/.config/orvx/"));
    setenv("XDG_CONFIG_HOME", (folders->path() + "config").c_str(), 1);

    Application::Instance().SaveSettings();
    EXPECT_TRUE(std::filesystem::exists(folders->path() + "config/orvx/config.cfg"));
    SetModuleFolderForTesting(AnsiToWide(Exe()));
}

TEST_F(ApplicationTest, SystemWideInstallUsesTheUsersFoldersEvenWhenWritable) {
    // Root can write to /usr/bin; an installed program must still not keep its files there.
    SetModuleFolderForTesting(u"/usr/bin/");
    EXPECT_EQ(DataFolder(), AnsiToWide(folders->path() + "config/orvx/"));
    SetModuleFolderForTesting(AnsiToWide(Exe()));
}

TEST_F(ApplicationTest, InstallUnderTheUsersHomeUsesTheUsersFolders) {
    // `cmake --install build --prefix ~/.local`: the programs land in a writable PREFIX/bin,
    // and settings and media must still go to ~/.config/orvx and the XDG folders.
    const std::string bin = folders->path() + "home/.local/bin/";
    ASSERT_TRUE(CreateFolderPath(bin, 0755));
    SetModuleFolderForTesting(AnsiToWide(bin));
    setenv("HOME", (folders->path() + "home").c_str(), 1);
    EXPECT_EQ(DataFolder(), AnsiToWide(folders->path() + "config/orvx/"));
    EXPECT_EQ(DefaultVideoFolder(), AnsiToWide(folders->path() + "home/Videos/"));
    EXPECT_EQ(DefaultPictureFolder(), AnsiToWide(folders->path() + "home/Pictures/"));
    SetModuleFolderForTesting(AnsiToWide(Exe()));
}

TEST_F(ApplicationTest, EmptyStoredFoldersWriteFilesToTheBuiltInFolders) {
    // A settings file may hold "" for a folder; files must then not go to the root folder.
    SettingsValues values = Application::Instance().Settings();
    const SettingsValues before = values;
    values.videoFolder.clear();
    values.pictureFolder.clear();
    Application::Instance().SetSettings(values);
    EXPECT_EQ(Application::Instance().VideoFolderForFiles(), DefaultVideoFolder());
    EXPECT_EQ(Application::Instance().PictureFolderForFiles(), DefaultPictureFolder());
    EXPECT_EQ(Application::Instance().Settings().videoFolder, u"") << "the stored value stays";

    values.videoFolder = u"/data/videos/";
    Application::Instance().SetSettings(values);
    EXPECT_EQ(Application::Instance().VideoFolderForFiles(), u"/data/videos/");
    Application::Instance().SetSettings(before);
}

TEST_F(ApplicationTest, StartTellsWhatHappenedToTheSettingsFileAndKeepsAnUnreadableOne) {
    Application& app = Application::Instance();
    const std::string config = Exe() + "config.cfg";
    const auto startWith = [&](const std::string& text, mode_t mode) {
        std::filesystem::remove(config);
        test::WriteWholeFile(config, text);
        chmod(config.c_str(), mode);
        app.SetSettings(Application::BuiltInSettings());  // as constructed
        ::testing::internal::CaptureStderr();
        app.LoadSettings();
        return ::testing::internal::GetCapturedStderr();
    };

    std::string told = startWith(std::string(2048, '['), 0600);  // used to abort every start
    EXPECT_NE(told.find("orvx: " + config + " holds no settings (Exceeded stackLimit"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("kept as " + config + ".bad"), std::string::npos) << told;
    EXPECT_EQ(ReadWholeFile(config + ".bad"), std::string(2048, '['));
    EXPECT_EQ(app.Settings(), Application::BuiltInSettings());

    told = startWith("{\"language\":1}", 0200);
    EXPECT_NE(told.find("orvx: cannot read " + config + ": Permission denied"), std::string::npos)
        << told;
    SettingsValues changed = app.Settings();
    changed.wifiName = u"changed on the settings page";
    app.SetSettings(changed);
    EXPECT_FALSE(app.SaveSettings());
    chmod(config.c_str(), 0600);
    EXPECT_EQ(ReadWholeFile(config), "{\"language\":1}");

    // A link to a file of the user's that is no settings file: told once, never written.
    const std::string notes = folders->path() + "notes.txt";
    const std::string notesText = "shopping: milk, bread\n";
    test::WriteWholeFile(notes, notesText);
    std::filesystem::remove(config);
    ASSERT_EQ(symlink(notes.c_str(), config.c_str()), 0);
    app.SetSettings(Application::BuiltInSettings());
    ::testing::internal::CaptureStderr();
    app.LoadSettings();
    app.SetSettings(changed);
    const bool saved = app.SaveSettings();
    told = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved);
    const std::string line =
        "orvx: " + config + " links to " + notes + ", which holds no settings (line 1, column 1: ";
    EXPECT_TRUE(told.starts_with(line)) << told;
    EXPECT_NE(told.find("); it is left as it is and built-in values are used\n"), std::string::npos)
        << told;
    EXPECT_EQ(told.find('\n'), told.size() - 1) << "one line: " << told;
    EXPECT_EQ(ReadWholeFile(notes), notesText);
    EXPECT_FALSE(std::filesystem::exists(notes + ".bad"));
    EXPECT_TRUE(std::filesystem::is_symlink(config));

    std::filesystem::remove(config);
    app.SetSettings(Application::BuiltInSettings());
    app.LoadSettings();
    EXPECT_TRUE(app.SaveSettings());
}

TEST(InstanceFile, IsCreatedPrivateAndSomethingElseUnderItsNameIsRefusedAtOnce) {
    TempFolder folder;
    const std::string run = folder.path() + "run";
    std::filesystem::create_directories(run);
    const std::string path = InstanceFilePath(run);
    EXPECT_EQ(path, run + "/OVLumivex-" + std::to_string(getuid()));

    std::string problem;
    int fd = OpenInstanceFile(run, &problem);
    ASSERT_GE(fd, 0) << problem;
    close(fd);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const struct {
        test::ForeignNode kind;
        const char* problem;
    } refused[] = {
        {test::ForeignNode::Fifo, "not a regular file"},
        {test::ForeignNode::Device, "not a regular file"},
        {test::ForeignNode::Folder, "not a regular file"},
        {test::ForeignNode::OtherUsersFile, "owned by another user"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(test::NameOf(c.kind));
        std::filesystem::remove_all(path);
        if (const std::string cannot = test::MakeForeignNode(c.kind, path); !cannot.empty()) {
            std::printf("skipped %s: %s\n", test::NameOf(c.kind), cannot.c_str());
            continue;
        }
        const auto opened =
            test::WithoutBlocking([&] { return OpenInstanceFile(run, &problem); }, path);
        ASSERT_TRUE(opened.has_value()) << "the open blocked";
        EXPECT_EQ(*opened, -1);
        EXPECT_EQ(problem, c.problem);
        if (*opened >= 0)
            close(*opened);
    }
    // A link under the name is not followed.
    std::filesystem::remove_all(path);
    ASSERT_EQ(symlink((folder.path() + "elsewhere").c_str(), path.c_str()), 0);
    EXPECT_EQ(OpenInstanceFile(run, &problem), -1);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "elsewhere"));
}

TEST(DefaultLanguage, FollowsTheUsersLocale) {
    const struct {
        const char* lcAll;
        const char* lang;
        int32_t language;
    } cases[] = {
        {"zh_CN.UTF-8", "en_US.UTF-8", 0},
        {"", "zh_TW.UTF-8", 0},
        {"", "zh_HK", 0},
        {"en_GB.UTF-8", "zh_CN.UTF-8", 1},
        {"", "de_DE.UTF-8", 1},
        {"", "", 1},
        {"C", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll) + " / " + c.lang);
        setenv("LC_ALL", c.lcAll, 1);
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(DefaultLanguage(), c.language);
    }
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
}

}  // namespace
}  // namespace orvx
