/*
 * Supports the media tests with temporary folders, a small tmpfs mount, a scoped file-size limit,
 * little-endian readers over file bytes, a RIFF walker, generated JPEG pictures, and child
 * processes. The AVI readers build on one another: MoviChunks finds the chunks inside the first
 * movi list, AviVideoChunks copies out the picture payloads, and ReadAviVideoChunks does both for
 * a file on disk. RunProgram starts a program with its output sent to files, waits for it, then
 * reads them back. FfprobeVideo and PlaybackProblems run ffprobe through it. RecordAndKill leaves
 * behind an AVI file whose writer died without closing it.
 */
#include "media_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "media/avi_writer.h"
#include "media/jpeg_encoder.h"

extern char** environ;

namespace orvx::test {

TempDir::TempDir() {
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer, and the
    // folder name is read back from the same string.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvx-media-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

SmallFileSystem::SmallFileSystem(size_t bytes, bool readOnly) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    const unsigned long flags = MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
    // Mounting needs privileges; on failure the object stays usable, mounted_ stays false and why_
    // holds the reason. The mount covers folder_, which is destroyed after this class's destructor
    // body, so it is unmounted before the folder is removed.
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", flags, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_)
        ::umount2(folder_.path().c_str(), MNT_DETACH);
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    oldSoft_ = old.rlim_cur;
    oldHard_ = old.rlim_max;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered and the hard limit is kept. This lets the destructor raise
    // the soft limit back without privileges.
    const rlimit limit{static_cast<rlim_t>(bytes), old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    const rlimit old{static_cast<rlim_t>(oldSoft_), static_cast<rlim_t>(oldHard_)};
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The destructor restores the limits and the handler saved in the constructor, so limits nest
    // only when released in reverse order.
    std::signal(SIGXFSZ, oldHandler_);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t offset) {
    // Reading past the end returns a fixed sentinel rather than throwing, so a short file shows up
    // as a wrong value in an expectation.
    if (offset + 4 > b.size())
        return 0xDEADBEEF;
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
           uint32_t(b[offset + 3]) << 24;
}

uint16_t U16At(const std::vector<uint8_t>& b, size_t offset) {
    if (offset + 2 > b.size())
        return 0xDEAD;
    return static_cast<uint16_t>(b[offset] | b[offset + 1] << 8);
}

std::string FourccAt(const std::vector<uint8_t>& b, size_t offset) {
    if (offset + 4 > b.size())
        return "<past end>";
    return std::string(reinterpret_cast<const char*>(b.data() + offset), 4);
}

std::vector<RiffChunk> MoviChunks(const std::vector<uint8_t>& file) {
    std::vector<RiffChunk> chunks;
    if (FourccAt(file, 0) != "RIFF" || FourccAt(file, avi_at::kAviFourcc) != "AVI ")
        return chunks;
    constexpr size_t kFirstInForm = 12, kListType = 8, kFirstInList = 12;
    // Walks the top-level chunks after the 12-byte RIFF header, which holds RIFF, the size and the
    // form type.
    for (size_t at = kFirstInForm; at + kChunkHeaderBytes <= file.size();) {
        const uint32_t size = U32At(file, at + 4);
        if (FourccAt(file, at) == "LIST" && FourccAt(file, at + kListType) == "movi") {
            // The end is clamped to the file size, so a file cut short still yields every chunk
            // that was written whole.
            const size_t end = std::min<size_t>(file.size(), at + kChunkHeaderBytes + size);
            for (size_t in = at + kFirstInList; in + kChunkHeaderBytes <= end;) {
                const uint32_t chunkSize = U32At(file, in + 4);
                // A chunk that claims more bytes than remain ends the walk, and the partly written
                // last frame is left out.
                if (in + kChunkHeaderBytes + chunkSize > end)
                    break;
                chunks.push_back({FourccAt(file, in), in, chunkSize});
                in = NextChunk(in, chunkSize);
            }
            // Only the first movi list is read.
            return chunks;
        }
        at = NextChunk(at, size);
    }
    return chunks;
}

std::vector<std::vector<uint8_t>> AviVideoChunks(const std::vector<uint8_t>& file,
                                                 const std::string& onlyId) {
    std::vector<std::vector<uint8_t>> pictures;
    for (const RiffChunk& chunk : MoviChunks(file)) {
        // Stream chunk ids look like 00dc. The last two characters give the type: db for
        // uncompressed video and dc for compressed.
        const std::string kind = chunk.id.substr(2);
        const bool wanted = onlyId.empty() ? kind == "db" || kind == "dc" : chunk.id == onlyId;
        // Empty chunks are skipped, so the result holds only pictures with data.
        if (wanted && chunk.size > 0) {
            const auto data = file.begin() + std::ptrdiff_t(chunk.at + kChunkHeaderBytes);
            pictures.emplace_back(data, data + chunk.size);
        }
    }
    return pictures;
}

std::vector<std::vector<uint8_t>> ReadAviVideoChunks(const std::string& path) {
    return AviVideoChunks(ReadBytes(path));
}

std::vector<IndexEntry> IndexAt(const std::vector<uint8_t>& file, size_t at) {
    std::vector<IndexEntry> entries;
    if (FourccAt(file, at) != "idx1")
        return entries;
    const uint32_t size = U32At(file, at + 4);
    // Each entry's four fields are read at offsets 0, 4, 8 and 12. The walk stops at whichever
    // comes first, the file's end or the idx1 chunk's declared size.
    for (size_t entry = at + kChunkHeaderBytes;
         entry + kIndexEntryBytes <= std::min<size_t>(file.size(), at + kChunkHeaderBytes + size);
         entry += kIndexEntryBytes) {
        entries.push_back({FourccAt(file, entry), U32At(file, entry + 4), U32At(file, entry + 8),
                           U32At(file, entry + 12)});
    }
    return entries;
}

std::vector<uint8_t> PatternBytes(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i % 251);
    if (length > 0)
        bytes[0] = seed;
    return bytes;
}

std::vector<uint8_t> TestJpeg(int32_t width, int32_t height, uint8_t seed) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            // The seed sets only blue, truncated to 8 bits. For example, seed 7 gives 259, stored
            // as 3, so consecutive frames encode differently.
            p[2] = static_cast<uint8_t>(seed * 37);
        }
    }
    const JpegBuffer jpeg = EncodeJpeg(rgb.data(), width, height);
    return {jpeg.data(), jpeg.data() + jpeg.size()};
}

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv) {
    return RunProgram(argv, {});
}

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::function<void(pid_t)>& whileRunning) {
    TempDir captured;
    const std::string outPath = captured.File("out");
    const std::string errPath = captured.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdin comes from /dev/null, so a program that reads input sees end of file instead of
    // waiting. Output goes to files rather than pipes, so waiting for the child cannot stall on a
    // full pipe.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ProgramResult result;
    pid_t pid = 0;
    // posix_spawnp looks the program up on PATH.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    // The callback gets the pid before the wait, for example to signal the running child.
    if (whileRunning)
        whileRunning(pid);
    int status = 0;
    // The wait is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    // The captured files are read only after the child has exited. The TempDir removes them when
    // this function returns.
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}

Probe FfprobeVideo(const std::string& path) {
    // With -count_frames, ffprobe decodes the stream to fill in nb_read_frames. The output format
    // prints one key=value line per field.
    const ProgramResult r = RunProgram(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=codec_name,width,height,r_frame_rate,nb_read_frames,duration", "-of",
         "default=noprint_wrappers=1", path});
    Probe probe;
    probe.ran = r.exitCode == 0;
    probe.error = r.err;
    for (const auto& line : Lines(r.out)) {
        // Each line is split at its first '=', so a value that itself contains '=' stays whole.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            probe.fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return probe;
}

std::string PlaybackProblems(const std::string& path, const ExpectedStream& expected) {
    const Probe probe = FfprobeVideo(path);
    if (!probe.ran)
        return "ffprobe rejects " + path + ": " + probe.error;
    std::string problems;
    auto compare = [&](const std::string& field, const std::string& wanted) {
        // An empty wanted value or "-1" skips the check. A width of -1 is therefore not compared,
        // because to_string gives "-1".
        if (!wanted.empty() && wanted != "-1" && probe.Field(field) != wanted)
            problems += field + " is " + probe.Field(field) + ", not " + wanted + "; ";
    };
    compare("codec_name", expected.codec);
    compare("width", std::to_string(expected.width));
    compare("height", std::to_string(expected.height));
    compare("r_frame_rate", expected.rate);
    compare("nb_read_frames", std::to_string(expected.frames));
    // An empty string means every checked field matched. Otherwise each mismatch reads "field is
    // X, not Y; ".
    return problems;
}

std::vector<std::vector<uint8_t>> JpegFrames(int count, int32_t width, int32_t height) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(TestJpeg(width, height, uint8_t(i)));
    return frames;
}

std::string RecordAndKill(const std::string& path,
                          const std::vector<std::vector<uint8_t>>& frames) {
    int ready[2];
    if (::pipe(ready) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        auto writer = AviWriter::Open(path);
        // The child leaves through _exit, so it does not run the parent's exit handlers. Exit
        // codes 1, 2 and 3 tell apart open, frame-write and pipe failures.
        if (!writer || writer->SetVideo(160, 120, 16.0, "MJPG") != 0)
            ::_exit(1);
        for (const auto& f : frames) {
            if (writer->WriteFrame(f.data(), uint32_t(f.size())) != 0)
                ::_exit(2);
        }
        const char done = 'x';
        if (::write(ready[1], &done, 1) != 1)
            ::_exit(3);
        // After reporting, the child waits forever holding the open writer, so the kill below
        // interrupts it before the writer is finished.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    const bool recorded = ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!recorded)
        return "the child could not record";
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return "the child was not killed";
    return {};
}

// getline splits at each newline; a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

}  // namespace orvx::test
