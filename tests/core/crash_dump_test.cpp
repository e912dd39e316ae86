#include "app/core/crash_dump.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <vector>

#include "temp_folder.h"

namespace orvx {
namespace {

using test::ReadWholeFile;
using test::TempFolder;

std::string CrashChildPath() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvx_crash_child";
}

// Runs the crash child and returns its wait status.
int RunCrashChild(const std::string& folder, const std::string& kind) {
    const std::string program = CrashChildPath();
    const pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), folder.c_str(), kind.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// "ORVX_Dump_v1.0-YYYYMMDD-HHMMSS.dmp" (std::regex trips a false warning under the sanitizers)
bool IsDumpName(const std::string& name) {
    const std::string pattern = "ORVX_Dump_v1.0-########-######.dmp";
    if (name.size() != pattern.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(name[i]))
                              : name[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> DumpsIn(const std::string& folder) {
    std::vector<std::string> dumps;
    if (!std::filesystem::exists(folder))
        return dumps;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        dumps.push_back(entry.path().filename());
    }
    return dumps;
}

TEST(CrashDump, FatalSignalWritesADumpAndEndsWithThatSignal) {
    const struct {
        const char* kind;
        int signal;
        const char* line;
    } cases[] = {
        {"segv", SIGSEGV, "signal: 11 (SIGSEGV), code 1\nfault address: 0x0000000000000010\n"},
        {"bus", SIGBUS, "signal: 7 (SIGBUS)"},
        {"fpe", SIGFPE, "signal: 8 (SIGFPE)"},
        {"ill", SIGILL, "signal: 4 (SIGILL)"},
        {"abort", SIGABRT, "signal: 6 (SIGABRT)"},
        {"terminate", SIGABRT, "reason: std::terminate: camera went away\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder folder;
        const int status = RunCrashChild(folder.path(), c.kind);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);

        const std::vector<std::string> dumps = DumpsIn(folder.path());
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_TRUE(IsDumpName(dumps[0])) << dumps[0];
        const std::string dump = ReadWholeFile(folder.path() + dumps[0]);
        EXPECT_EQ(dump.rfind("ORVX crash dump v1.0\n", 0), 0u);
        EXPECT_NE(dump.find(c.line), std::string::npos) << dump.substr(0, 400);
        const size_t thread = dump.find("\nthread: ");
        ASSERT_NE(thread, std::string::npos);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(dump[thread + 9])))
            << dump.substr(0, 400);
        const size_t backtrace = dump.find("\nbacktrace:\n");
        const size_t maps = dump.find("\n/proc/self/maps:\n");
        ASSERT_NE(backtrace, std::string::npos);
        ASSERT_NE(maps, std::string::npos);
        EXPECT_LT(backtrace + 12, maps);  // at least one frame
        EXPECT_NE(dump.find("orvx_crash_child", maps), std::string::npos);
    }
}

TEST(CrashDump, ProcessEndsAlsoWhenNoDumpCanBeWritten) {
    TempFolder folder;
    test::WriteWholeFile(folder.path() + "file", "not a folder");
    const int status = RunCrashChild(folder.path() + "file/sub/", "segv");
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(DumpsIn(folder.path()).size(), 1u);  // only "file"
}

// When the display goes away, one thread finalises the recordings and ends the program while the
// toolkit faults on the dead connection elsewhere: that is an orderly end, not a crash, unless
// the end never comes.
TEST(CrashDump, AFaultWhileAnotherThreadEndsTheProgramWaitsForThatEnd) {
    {
        TempFolder folder;
        const int status = RunCrashChild(folder.path(), "fault-while-ending");
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(DumpsIn(folder.path()).empty());
    }
    {
        TempFolder folder;
        const int status = RunCrashChild(folder.path(), "fault-while-stuck");
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        const std::vector<std::string> dumps = DumpsIn(folder.path());
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_NE(ReadWholeFile(folder.path() + dumps[0]).find("(SIGSEGV)"), std::string::npos);
    }
}

TEST(CrashDump, NameCarriesTheLocalDateAndTime) {
    const struct {
        time_t utc;
        long offset;
        const char* name;
    } cases[] = {
        {1709622489, 0, "ORVX_Dump_v1.0-20240305-070809.dmp"},  // 2024-03-05 07:08:09 UTC
        {1709622489, 3600, "ORVX_Dump_v1.0-20240305-080809.dmp"},
        {1709622489, -8 * 3600, "ORVX_Dump_v1.0-20240304-230809.dmp"},
        {1709164800, 0, "ORVX_Dump_v1.0-20240229-000000.dmp"},     // leap day
        {1704065399, 3600, "ORVX_Dump_v1.0-20240101-002959.dmp"},  // new year only locally
        {0, 0, "ORVX_Dump_v1.0-19700101-000000.dmp"},
        {4102444799, 0, "ORVX_Dump_v1.0-20991231-235959.dmp"},
    };
    for (const auto& c : cases) {
        char name[64];
        FormatCrashDumpName(c.utc, c.offset, name, sizeof name);
        EXPECT_STREQ(name, c.name);
    }
    char small[10];
    FormatCrashDumpName(0, 0, small, sizeof small);
    EXPECT_STREQ(small, "ORVX_Dump");
}

}  // namespace
}  // namespace orvx
