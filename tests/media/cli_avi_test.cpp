// orvx-cli avi, run as the built binary: pack, check, repair, help and bad arguments.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "media/avi_writer.h"
#include "media_test_support.h"

namespace orvx {
namespace {

using test::ProgramResult;

// The built orvx-cli binary, located through the build folder the test receives at compile time as
// ORVX_BINARY_DIR.
const std::string kCli = std::string(ORVX_BINARY_DIR) + "/tools/cli/orvx-cli";

// Puts the binary first as the program to run; the result carries exit code, signal and the
// captured stdout and stderr.
ProgramResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), kCli);
    return test::RunProgram(args);
}

class CliAviTest : public ::testing::Test {
protected:
    // Frame files frame0.jpg ... of real 320x240 JPEG pictures.
    std::vector<std::string> JpegFrameFiles(int count) {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i) {
            files.push_back(dir_.File("frame" + std::to_string(i) + ".jpg"));
            test::WriteBytes(files.back(), test::TestJpeg(320, 240, uint8_t(i)));
        }
        return files;
    }

    test::TempDir dir_;
};

// Four 320x240 JPEG files are packed with no options, so the summary reports the size read from
// the JPEGs and 16 fps. Check must then print every field, exit 0 and leave stderr empty.
TEST_F(CliAviTest, PackedJpegFilesPlayAndCheckClean) {
    const std::string out = dir_.File("packed.avi");
    std::vector<std::string> args = {"avi", "pack", out};
    for (const auto& f : JpegFrameFiles(4))
        args.push_back(f);
    const ProgramResult pack = Cli(args);
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    EXPECT_NE(pack.out.find("4 frames, 320x240, 16 fps"), std::string::npos) << pack.out;

    const ProgramResult check = Cli({"avi", "check", out});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out,
              "frames: 4\nfps: 16\nsize: 320x240\ncodec: MJPG\nfinalised: yes\nconsistent: yes\n");
    EXPECT_EQ(check.err, "");

    EXPECT_EQ(test::PlaybackProblems(out, {"mjpeg", 320, 240, "16/1", 4}), "");
}

TEST_F(CliAviTest, PackStoresFilesAsTheyAreWithTheGivenSizeAndRate) {
    const std::string out = dir_.File("raw.avi");
    std::vector<std::string> args = {"avi", "pack", out};
    // Three non-JPEG files of 1001, 2000 and 1500 bytes, the sizes in the recorder's worked
    // example, so the output must be the same 6630 bytes: 2048 of header, 4526 of chunks and 56 of
    // index.
    for (size_t size : {1001u, 2000u, 1500u}) {
        args.push_back(dir_.File("raw" + std::to_string(size)));
        test::WriteBytes(args.back(), test::PatternBytes(size, uint8_t(size)));
    }
    ASSERT_EQ(Cli(args).exitCode, 0);
    const auto bytes = test::ReadBytes(out);
    EXPECT_EQ(bytes.size(), 6630u) << "the recorder's worked example";
    EXPECT_NE(Cli({"avi", "check", out}).out.find("size: 0x0\n"), std::string::npos)
        << "no JPEG header to take the size from";

    // The options go in right after OUT.avi, before the inputs. Packing again over the same output
    // replaces it, and check then reports 25 fps and 8x6.
    args.insert(args.begin() + 3, {"--size", "8x6", "--fps", "25"});
    ASSERT_EQ(Cli(args).exitCode, 0);
    const ProgramResult check = Cli({"avi", "check", out});
    EXPECT_NE(check.out.find("fps: 25\nsize: 8x6\n"), std::string::npos) << check.out;
}

// RecordAndKill returns an empty string on success. Before repair, check still counts all 5 frames
// but exits 1 with a single stderr line saying the file is not finalised.
TEST_F(CliAviTest, RepairRecoversEveryFrameOfAKilledRecording) {
    const std::string path = dir_.File("killed.avi");
    const auto frames = test::JpegFrames(5);
    ASSERT_EQ(test::RecordAndKill(path, frames), "");

    const ProgramResult before = Cli({"avi", "check", path});
    EXPECT_EQ(before.exitCode, 1);
    EXPECT_NE(before.out.find("frames: 5\n"), std::string::npos) << before.out;
    EXPECT_NE(before.out.find("finalised: no\n"), std::string::npos) << before.out;
    ASSERT_EQ(test::Lines(before.err).size(), 1u) << before.err;
    EXPECT_NE(before.err.find("not finalised"), std::string::npos) << before.err;

    const ProgramResult repair = Cli({"avi", "repair", path});
    ASSERT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_EQ(repair.out, path + ": recovered 5 frames\n");
    EXPECT_EQ(Cli({"avi", "check", path}).exitCode, 0);
    EXPECT_EQ(test::PlaybackProblems(path, {"mjpeg", 160, 120, "16/1", 5}), "");

    // A second repair finds the file finished, changes nothing and still exits 0.
    const ProgramResult again = Cli({"avi", "repair", path});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.out.find("left untouched (5 frames)"), std::string::npos) << again.out;
}

// Cutting half the third frame's size off the end cuts into the last chunk, so repair keeps only
// the first two frames.
TEST_F(CliAviTest, RepairCutsOffAFrameTruncatedMidChunk) {
    const std::string path = dir_.File("cut.avi");
    const auto frames = test::JpegFrames(3);
    ASSERT_EQ(test::RecordAndKill(path, frames), "");
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - frames[2].size() / 2);

    const ProgramResult repair = Cli({"avi", "repair", path});
    ASSERT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_EQ(repair.out, path + ": recovered 2 frames\n");
    EXPECT_EQ(test::PlaybackProblems(path, {"mjpeg", 160, 120, "16/1", 2}), "");
}

// Another process (this test) is writing the file: check says so and repair leaves it alone;
// once its writer is gone without finishing it, the repair finishes it.
TEST_F(CliAviTest, ARecordingBeingWrittenByAnotherProcessIsLeftAlone) {
    // This process holds an open writer with three frames in the file. Check and repair must both
    // exit 1 saying it is still being written, and the bytes must stay as they were.
    const std::string path = dir_.File("running.avi");
    auto writer = AviWriter::Open(path);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->SetVideo(160, 120, 16.0, "MJPG"), 0);
    for (const auto& frame : test::JpegFrames(3))
        ASSERT_EQ(writer->WriteFrame(frame.data(), uint32_t(frame.size())), 0);
    const auto before = test::ReadBytes(path);

    const ProgramResult check = Cli({"avi", "check", path});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.err.find("still being written"), std::string::npos) << check.err;
    const ProgramResult repair = Cli({"avi", "repair", path});
    EXPECT_EQ(repair.exitCode, 1);
    EXPECT_NE(repair.err.find("still being written"), std::string::npos) << repair.err;
    EXPECT_TRUE(test::ReadBytes(path) == before);

    writer.reset();  // gone without Close, as a crash leaves it
    const ProgramResult afterwards = Cli({"avi", "repair", path});
    ASSERT_EQ(afterwards.exitCode, 0) << afterwards.err;
    EXPECT_EQ(afterwards.out, path + ": recovered 3 frames\n");
}

// `avi repair` on a full disk: exit 1 with the cause, the file as it was (check says what it
// said before); once there is room the same command finishes the file.
TEST_F(CliAviTest, RepairOnAFullDiskChangesNothingAndWorksOnceThereIsRoom) {
    // A 1 MiB file system mounted for the test; the test is skipped, with the reason, when
    // mounting is not possible.
    test::SmallFileSystem disk(1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const std::string path = disk.File("cut.avi");
    std::vector<std::vector<uint8_t>> frames;
    // 400 chunks of 8 + 102 bytes after the 2048-byte header make a 46048-byte file, and finishing
    // it needs 8 + 400 × 16 = 6408 more bytes for the index.
    for (int i = 0; i < 400; ++i)
        frames.push_back(test::PatternBytes(101, uint8_t(i)));
    // Made elsewhere and copied: a killed writer's file keeps the blocks it had reserved for
    // its index, which would leave the repair room.
    ASSERT_EQ(test::RecordAndKill(dir_.File("cut.avi"), frames), "");
    std::filesystem::copy_file(dir_.File("cut.avi"), path);
    {
        // Fills the small disk in 4096-byte blocks. Flushing each block pushes it to the file, so
        // a full disk fails the stream at that block and ends the loop.
        std::ofstream filler(disk.File("filler"), std::ios::binary);
        const std::vector<char> block(4096, 7);
        while (filler.write(block.data(), std::streamsize(block.size())))
            filler.flush();
    }
    // The bytes and check's verdict on the full disk are kept, to compare against after the
    // refused repair.
    const auto before = test::ReadBytes(path);
    const ProgramResult checkBefore = Cli({"avi", "check", path});

    const ProgramResult refused = Cli({"avi", "repair", path});
    EXPECT_EQ(refused.exitCode, 1);
    // The single stderr line names the tool, the command, the file, the step that failed and the
    // system's error text.
    EXPECT_EQ(refused.err, "orvx-cli: avi repair: " + path +
                               ": cannot write the index and header: No space left on device\n");
    EXPECT_TRUE(test::ReadBytes(path) == before);
    const ProgramResult checkAfter = Cli({"avi", "check", path});
    EXPECT_EQ(checkAfter.exitCode, checkBefore.exitCode);
    EXPECT_EQ(checkAfter.err, checkBefore.err);

    // Removing the filler frees the space, and the same command then recovers all 400 frames.
    std::filesystem::remove(disk.File("filler"));
    const ProgramResult repair = Cli({"avi", "repair", path});
    ASSERT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_EQ(repair.out, path + ": recovered 400 frames\n");
    EXPECT_EQ(Cli({"avi", "check", path}).exitCode, 0);
}

// Usage errors exit 2 and file errors exit 1. Every case must write exactly one stderr line that
// starts with "orvx-cli: avi" and mentions the cause, must not crash, must not create out.avi and
// must leave the input frame unchanged.
TEST_F(CliAviTest, BadArgumentsAndFilesGiveOneLineAndANonZeroExit) {
    const std::string frame = dir_.File("frame.jpg");
    test::WriteBytes(frame, test::TestJpeg(16, 16, 1));
    const std::string out = dir_.File("out.avi");
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        const char* mentions;
    };
    // The 16x16 JPEG is shorter than the 2048-byte header, so check and repair refuse it. A folder
    // cannot be read as a pack input or opened for repair, and "99999999999x2" is refused like a
    // malformed size.
    const Row rows[] = {
        {{"avi"}, 2, "needs a command"},
        {{"avi", "bogus"}, 2, "unknown command bogus"},
        {{"avi", "pack"}, 2, "needs OUT.avi"},
        {{"avi", "pack", out}, 2, "needs OUT.avi"},
        {{"avi", "pack", out, "--fps"}, 2, "--fps needs a value"},
        {{"avi", "pack", out, "--fps", "abc", frame}, 2, "--fps needs a number"},
        {{"avi", "pack", out, "--fps", "-3", frame}, 2, "--fps needs a number"},
        {{"avi", "pack", out, "--size", "10x", frame}, 2, "--size needs WxH"},
        {{"avi", "pack", out, "--size", "99999999999x2", frame}, 2, "--size needs WxH"},
        {{"avi", "pack", out, "--loud", frame}, 2, "unknown option --loud"},
        {{"avi", "pack", out, dir_.File("missing.jpg")}, 1, "missing.jpg"},
        {{"avi", "pack", out, dir_.path().string()}, 1, "cannot read"},
        {{"avi", "pack", dir_.File("no/out.avi"), frame}, 1, "cannot create"},
        {{"avi", "pack", frame, frame}, 1, "is the output file"},
        {{"avi", "check"}, 2, "needs exactly one FILE"},
        {{"avi", "check", frame, frame}, 2, "needs exactly one FILE"},
        {{"avi", "check", dir_.File("missing.avi")}, 1, "cannot open"},
        {{"avi", "check", frame}, 1, "shorter than the 2048-byte header"},
        {{"avi", "repair", frame}, 1, "shorter than the 2048-byte header"},
        {{"avi", "repair", dir_.path().string()}, 1, "cannot open"},
    };
    const auto frameBytes = test::ReadBytes(frame);
    for (const Row& row : rows) {
        // The arguments joined by spaces label each row's failures.
        std::string line;
        for (const auto& a : row.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const ProgramResult r = Cli(row.args);
        EXPECT_EQ(r.signal, 0) << "crashed";
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        ASSERT_EQ(test::Lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(row.mentions), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("orvx-cli: avi", 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << "a failed pack leaves no output";
        EXPECT_EQ(test::ReadBytes(frame), frameBytes) << "input files are never changed";
    }
}

// Each level answers --help or -h with exit 0, a usage text on stdout starting "usage: orvx-cli
// avi", and nothing on stderr.
TEST_F(CliAviTest, EveryLevelHasHelp) {
    const std::vector<std::vector<std::string>> levels = {{"avi", "--help"},
                                                          {"avi", "-h"},
                                                          {"avi", "pack", "--help"},
                                                          {"avi", "check", "--help"},
                                                          {"avi", "repair", "-h"}};
    for (const auto& args : levels) {
        SCOPED_TRACE(args[1]);
        const ProgramResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.rfind("usage: orvx-cli avi", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // The group's text appears in the top-level help, every line indented by two spaces.
    const ProgramResult group = Cli({"avi", "--help"});
    const ProgramResult top = Cli({"--help"});
    // The group help's first two lines are skipped. Every later line must start with two spaces
    // and appear as a whole line in the top-level help.
    const auto lines = test::Lines(group.out);
    ASSERT_GT(lines.size(), 2u);
    for (size_t i = 2; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("  ", 0), 0u) << lines[i];
        EXPECT_NE(top.out.find(lines[i] + "\n"), std::string::npos) << lines[i];
    }
}

}  // namespace
}  // namespace orvx
