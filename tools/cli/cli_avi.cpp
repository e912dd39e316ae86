// orvx-cli avi: pack files into a recording, check a recording, repair one cut short.
//   orvx-cli avi pack out.avi frame1.jpg frame2.jpg
//   orvx-cli avi check out.avi
//   orvx-cli avi repair out.avi
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "media/avi_repair.h"
#include "media/avi_writer.h"
#include "media/jpeg_markers.h"

namespace orvx::cli {

// Printed after the one-line usage when avi is asked for help; the descriptions start in a fixed
// column, so a new line of text must keep that indent.
const char* const kAviHelp =
    "  avi pack OUT.avi [--size WxH] [--fps F] FRAME_FILE...\n"
    "                                  pack files into a recording, each file's bytes one\n"
    "                                  frame (default 16 fps; size from the first frame's\n"
    "                                  JPEG header, else 0x0)\n"
    "  avi check FILE                  frame count, fps, size, codec; exit 0 when header,\n"
    "                                  chunks and index agree, else 1 with what is wrong\n"
    "  avi repair FILE                 finish a recording cut short (in place); prints the\n"
    "                                  frames recovered; a finalised file is left untouched\n";

namespace {

// Printed by RunPack when its arguments ask for help; the usage here allows "--" before the frame
// list, which ParsePackArgs honours.
constexpr const char* kPackHelp =
    "usage: orvx-cli avi pack OUT.avi [--size WxH] [--fps F] [--] FRAME_FILE...\n"
    "\n"
    "Writes OUT.avi through the recorder: each FRAME_FILE's bytes become one MJPG frame, as\n"
    "they are, in the order given. OUT.avi is replaced if it exists.\n"
    "\n"
    "  --size WxH   frame size to declare (default: from the first frame's JPEG header,\n"
    "               else 0x0)\n"
    "  --fps F      frames per second to declare, above 0 (default 16)\n";

constexpr const char* kCheckHelp =
    "usage: orvx-cli avi check FILE\n"
    "\n"
    "Prints the frame count, fps, size and codec of a recording and whether its header,\n"
    "chunks and index agree. Exit 0 when they do, 1 otherwise with one line on stderr saying\n"
    "what is wrong.\n";

constexpr const char* kRepairHelp =
    "usage: orvx-cli avi repair FILE\n"
    "\n"
    "Finishes a recording cut short (power loss, killed program) in place: rebuilds the index\n"
    "and the final header from the frames on disk and cuts off an incomplete last frame.\n"
    "Prints the frames recovered. A finalised recording is left untouched.\n";

// Used both as the PackArgs default and in the help texts' "default 16 fps", so the number and the
// text must change together.
constexpr double kDefaultFps = 16.0;

// Failures of the work itself: one stderr line prefixed "avi" and exit 1. Unlike BadArguments, it
// adds no hint to try --help.
int Fail(const std::string& message) {
    std::fprintf(stderr, "orvx-cli: avi %s\n", message.c_str());
    return 1;
}

// Usage mistakes: exit 2, with a pointer to the group's help.
int BadArguments(const std::string& message) {
    std::fprintf(stderr, "orvx-cli: avi %s (try orvx-cli avi --help)\n", message.c_str());
    return 2;
}

// Zero in both fields is the 0x0 used when neither --size nor the first frame's JPEG header gives
// a size.
struct FrameSize {
    int32_t width = 0;
    int32_t height = 0;
};

// "WxH" with both numbers decimal, 0 to 2^31 - 1.
std::optional<FrameSize> ParseSize(const std::string& text) {
    // Only a lowercase 'x' splits, at its first occurrence. "640x480" gives "640" and "480". In
    // "1x2x3" the height part "2x3" fails the digit test, and "640X480" has no split at all.
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return std::nullopt;
    auto parse = [](const std::string& digits) -> std::optional<int32_t> {
        // At most 10 digits keeps the int64 sum below 10^10, so it cannot overflow before the
        // INT32_MAX test. Leading zeros count toward the 10, so "00000000640" (11 digits) is
        // rejected.
        if (digits.empty() || digits.size() > 10)
            return std::nullopt;
        int64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value > INT32_MAX)
            return std::nullopt;
        return static_cast<int32_t>(value);
    };
    const auto width = parse(text.substr(0, x));
    const auto height = parse(text.substr(x + 1));
    if (!width || !height)
        return std::nullopt;
    return FrameSize{*width, *height};
}

// strtod takes decimal, exponent and hexadecimal forms and skips leading blanks, so " 25", "2.5e1"
// and "29.97" pass. "16fps" fails because the end pointer stops at 'f'. "inf", "nan", 0 and
// negatives are refused.
std::optional<double> ParseFps(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtod leaves errno alone on success, so it is cleared first; otherwise an older error would
    // reject a good number, and ERANGE from an out-of-range value would go unnoticed.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0.0) {
        return std::nullopt;
    }
    return value;
}

// The frame size in a JPEG picture's frame header, if the bytes are a JPEG (jpeg_markers.h).
std::optional<FrameSize> JpegFrameSize(const std::vector<uint8_t>& b) {
    const auto size = ReadJpegFrameSize(b.data(), b.size());
    if (!size)
        return std::nullopt;
    return FrameSize{size->width, size->height};
}

// The file's size is taken before reading, so a file that shrinks meanwhile reads short and is
// reported "cut short". bytes is resized in place, so callers can reuse one buffer for every
// frame.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        error = "cannot read " + path + ": " +
                (std::filesystem::exists(path, code) ? "not a regular file" : "no such file");
        return false;
    }
    const auto size = std::filesystem::file_size(path, code);
    // A file over kAviSizeLimit could never fit in the recording, so it is turned down before any
    // memory is allocated for it.
    if (code || size > kAviSizeLimit) {
        error = "cannot pack " + path + ": " +
                (code ? code.message() : "larger than the AVI size limit");
        return false;
    }
    // Cleared so that the message below names an error from this open or read and not an earlier
    // one.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!in || in.gcount() != static_cast<std::streamsize>(size)) {
        error = "cannot read " + path + ": " + (errno != 0 ? std::strerror(errno) : "cut short");
        return false;
    }
    return true;
}

// When either path cannot be examined, equivalent reports false through code. An output that does
// not exist yet therefore never matches a frame.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code code;
    return std::filesystem::equivalent(a, b, code);
}

struct PackArgs {
    std::string out;
    std::vector<std::string> frames;
    std::optional<FrameSize> size;
    double fps = kDefaultFps;
};

// Exit code on bad arguments, 0 when parsed.
int ParsePackArgs(Args args, PackArgs& pack) {
    bool optionsEnded = false;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--size" || a == "--fps") {
            if (i + 1 >= args.size())
                return BadArguments("pack: " + a + " needs a value");
            // The next argument is the value even when it starts with '-'; "--fps -1" reaches
            // ParseFps and is refused there.
            const std::string& value = args[++i];
            if (a == "--size") {
                pack.size = ParseSize(value);
                if (!pack.size)
                    return BadArguments("pack: --size needs WxH, got " + value);
            } else {
                const auto fps = ParseFps(value);
                if (!fps)
                    return BadArguments("pack: --fps needs a number above 0, got " + value);
                pack.fps = *fps;
            }
        } else {
            return BadArguments("pack: unknown option " + a);
        }
    }
    // The first positional is always the output; the rest are frames in the order given.
    if (positional.size() < 2)
        return BadArguments("pack: needs OUT.avi and at least one frame");
    pack.out = positional[0];
    pack.frames.assign(positional.begin() + 1, positional.end());
    return 0;
}

// Checks every frame first, reads the first frame to learn the size, then opens the writer
// (replacing OUT.avi) and writes the frames one by one. Any error closes the writer and deletes
// the output.
int RunPack(Args args) {
    if (WantsHelp(args)) {
        std::fputs(kPackHelp, stdout);
        return 0;
    }
    PackArgs pack;
    if (const int code = ParsePackArgs(args, pack); code != 0)
        return code;
    // Every frame must be readable before the output is touched.
    for (const std::string& frame : pack.frames) {
        std::error_code code;
        if (!std::filesystem::is_regular_file(frame, code)) {
            return Fail("pack: cannot read " + frame + ": not a regular file or missing");
        }
        // Opening the writer replaces OUT.avi, which would destroy a frame named as the output
        // before it could be read.
        if (SameFile(frame, pack.out))
            return Fail("pack: " + frame + " is the output file");
    }

    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(pack.frames[0], bytes, error))
        return Fail("pack: " + error);
    // Precedence: --size, then the first frame's JPEG header, then 0x0. The frame is not rejected
    // when it is not a JPEG.
    const FrameSize size = pack.size ? *pack.size : JpegFrameSize(bytes).value_or(FrameSize{});

    auto writer = AviWriter::Open(pack.out);
    // The cause printed is whatever errno holds after Open returns.
    if (!writer)
        return Fail("pack: cannot create " + pack.out + ": " + std::strerror(errno));
    // The header error is only recorded, not returned, so the writer is still closed and the file
    // removed below; the loop's error.empty() test then skips every frame.
    if (writer->SetVideo(size.width, size.height, pack.fps, "MJPG") != 0) {
        error = "cannot write the header of " + pack.out;
    }
    // Frame 0's bytes are already in the buffer from the size probe, so only later frames are read
    // here. A read error breaks out with error set.
    for (size_t i = 0; i < pack.frames.size() && error.empty(); ++i) {
        if (i > 0 && !ReadWholeFile(pack.frames[i], bytes, error))
            break;
        const auto length = static_cast<uint32_t>(bytes.size());
        // Asked before writing so that the recording never passes the size limit; the frame that
        // would pass it is named in the error.
        if (!writer->HasRoomFor(length)) {
            error = pack.frames[i] + " does not fit: the recording would pass the AVI size limit";
        } else if (writer->WriteFrame(bytes.data(), length) != 0) {
            error = "cannot write " + pack.frames[i] + " into " + pack.out;
        }
    }
    // Read before Close, because Close takes the writer by move and it cannot be asked afterwards.
    const uint32_t frames = writer->FrameCount();
    // A close failure is reported only when nothing failed earlier, so the first cause is the one
    // shown.
    if (AviWriter::Close(std::move(writer)) != 0 && error.empty()) {
        error = "cannot finish " + pack.out;
    }
    if (!error.empty()) {
        // A failed pack leaves no half-made recording behind.
        std::error_code code;
        // Only a regular file is removed; a device given as OUT.avi is left in place.
        if (std::filesystem::is_regular_file(pack.out, code))
            std::filesystem::remove(pack.out, code);
        return Fail("pack: " + error);
    }
    std::printf("%s: %u frames, %dx%d, %g fps, MJPG\n", pack.out.c_str(), frames, size.width,
                size.height, pack.fps);
    return 0;
}

// The single FILE argument of check and repair; exit code on bad arguments, else 0.
int SingleFile(const char* command, Args args, std::string& file) {
    if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-')) {
        return BadArguments(std::string(command) + ": needs exactly one FILE");
    }
    file = args[0];
    return 0;
}

// An unrecognised file fails before anything is printed. A recognised one prints every field, then
// exits 1 with the problem on stderr when it is inconsistent.
int RunCheck(Args args) {
    if (WantsHelp(args)) {
        std::fputs(kCheckHelp, stdout);
        return 0;
    }
    std::string file;
    if (const int code = SingleFile("check", args, file); code != 0)
        return code;
    const AviCheck check = CheckAvi(file);
    if (!check.recognised)
        return Fail("check: " + file + ": " + check.problem);
    std::printf("frames: %u\nfps: %g\nsize: %dx%d\ncodec: %s\nfinalised: %s\nconsistent: %s\n",
                check.frames, check.fps, check.width, check.height, check.codec.c_str(),
                check.finalised ? "yes" : "no", check.consistent ? "yes" : "no");
    if (!check.consistent)
        return Fail("check: " + file + ": " + check.problem);
    return 0;
}

// A file that was already finalised still exits 0, and the printed line says it was not changed.
int RunRepair(Args args) {
    if (WantsHelp(args)) {
        std::fputs(kRepairHelp, stdout);
        return 0;
    }
    std::string file;
    if (const int code = SingleFile("repair", args, file); code != 0)
        return code;
    const AviRepair repair = RepairAvi(file);
    if (!repair.ok)
        return Fail("repair: " + file + ": " + repair.error);
    if (repair.wasFinalised) {
        std::printf("%s: already finalised, left untouched (%u frames)\n", file.c_str(),
                    repair.framesRecovered);
    } else {
        std::printf("%s: recovered %u frames\n", file.c_str(), repair.framesRecovered);
    }
    return 0;
}

}  // namespace

// args[0] picks the command and the rest go to it unchanged. An empty list and an unknown command
// both exit 2. "help" works like -h and --help only in this first position.
int RunAviCommand(Args args) {
    if (args.empty()) {
        std::fputs(
            "orvx-cli: avi: needs a command: pack, check or repair (try orvx-cli avi --help)\n",
            stderr);
        return 2;
    }
    const std::string& command = args[0];
    const Args rest = args.subspan(1);
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs("usage: orvx-cli avi pack|check|repair ...\n\n", stdout);
        std::fputs(kAviHelp, stdout);
        return 0;
    }
    if (command == "pack")
        return RunPack(rest);
    if (command == "check")
        return RunCheck(rest);
    if (command == "repair")
        return RunRepair(rest);
    std::fprintf(stderr, "orvx-cli: avi: unknown command %s (try orvx-cli avi --help)\n",
                 command.c_str());
    return 2;
}

}  // namespace orvx::cli
