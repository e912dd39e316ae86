// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>

namespace orvx::test {

class TempFolder {
public:
    TempFolder() {
        std::string name = "/tmp/orvx-core-XXXXXX";
        path_ = mkdtemp(name.data());
        path_ += '/';
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, ending in '/'.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Things that may sit under the name of one of the program's own files.
enum class ForeignNode { Fifo, Device, Folder, OtherUsersFile };

inline const char* NameOf(ForeignNode kind) {
    switch (kind) {
        case ForeignNode::Fifo:
            return "a FIFO";
        case ForeignNode::Device:
            return "a device";
        case ForeignNode::Folder:
            return "a folder";
        case ForeignNode::OtherUsersFile:
            return "another user's file";
    }
    return "?";
}

// Makes path a node of that kind holding (for a file) text. "" when done, else why this user
// cannot make one (a device or another user's file needs root), for GTEST_SKIP.
inline std::string MakeForeignNode(ForeignNode kind, const std::string& path,
                                   const std::string& text = "{}") {
    switch (kind) {
        case ForeignNode::Fifo:
            return mkfifo(path.c_str(), 0600) == 0 ? "" : "mkfifo failed";
        case ForeignNode::Device:  // the numbers of /dev/null: opening it does nothing
            return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0
                       ? ""
                       : "cannot create a device node here";
        case ForeignNode::Folder:
            return std::filesystem::create_directory(path) ? "" : "mkdir failed";
        case ForeignNode::OtherUsersFile:
            WriteWholeFile(path, text);
            return chown(path.c_str(), 65534, 65534) == 0 ? "" : "needs root to give a file away";
    }
    return "unknown kind";
}

// Runs call and returns its result, or nullopt when it has not returned within 20 s because it
// blocks on the FIFO at fifoPath; the FIFO is then opened for writing to release it.
template <typename Call>
auto WithoutBlocking(Call call, const std::string& fifoPath) -> std::optional<decltype(call())> {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return result.get();
    const int writer = open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK);
    result.wait();
    if (writer >= 0)
        close(writer);
    return std::nullopt;
}

}  // namespace orvx::test
