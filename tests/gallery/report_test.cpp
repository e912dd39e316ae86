// The inspection report on real media, checked with poppler's tools (pdfinfo, pdftotext,
// pdfimages, pdffonts) as any PDF reader would see it; and orvx-cli report.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "gallery/report.h"
#include "gallery/sha256.h"
#include "gallery/sidecar.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/media/media_test_support.h"

namespace orvx::gallery {
namespace {

using test::RunProgram;
using test::TempDir;

// Runs pdftotext with -layout and "-" as the output, so the page text comes back on standard
// output in reading layout. A failing run is recorded as a non-fatal failure, and whatever was
// printed is still returned.
std::string PdfText(const std::string& pdf) {
    const test::ProgramResult result = RunProgram({"pdftotext", "-layout", pdf, "-"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// Returns what pdfinfo prints after "field:" on a line of its own, so "Pages:          5" gives
// "5". When no line matches it returns "<missing>", which no expectation in this file accepts.
std::string PdfInfo(const std::string& pdf, const std::string& field) {
    const test::ProgramResult result = RunProgram({"pdfinfo", pdf});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::smatch match;
    // field goes into the pattern as it stands. Group 1 anchors to the start of the output or of a
    // line, and group 2 takes the rest of that line after the colon and spaces.
    const std::regex line("(^|\n)" + field + ":\\s*([^\n]*)");
    return std::regex_search(result.out, match, line) ? match[2].str() : "<missing>";
}

// Width x height of every image, in page order.
std::vector<std::string> PdfImages(const std::string& pdf) {
    // The listing starts with two heading lines, hence the loop from index 2. Each row begins with
    // page, number, type, width and height, and only rows typed "image" are kept, so masks listed
    // beside a picture are not counted.
    const test::ProgramResult result = RunProgram({"pdfimages", "-list", pdf});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> sizes;
    const std::vector<std::string> lines = test::Lines(result.out);
    for (size_t i = 2; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string page, num, type, width, height;
        fields >> page >> num >> type >> width >> height;
        if (type == "image")
            sizes.push_back(width + "x" + height);
    }
    return sizes;
}

// Counts occurrences of part, overlapping ones included, because the next search starts one past
// the last hit: "aaa" holds "aa" twice. An empty part matches at every position, giving
// text.size() + 1.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Counts the entries directly inside folder, subfolders and links included, without descending. A
// failed write must leave the report folder with no temporary or partial file, and this count
// shows it.
size_t FilesIn(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
}

// Keeps the media and their sidecar notes in one folder and the reports in another, so counting or
// listing the report folder never sees an input file.
class ReportTest : public ::testing::Test {
protected:
    TempDir media, out;
    // Paths of the three files the requests list, plus marked, which no request names and which
    // reaches a report only through the still's sidecar.
    std::string still, bitmap, recording, marked;

    // Each of the four files gets a distinct pixel size, so its picture can be recognized in the
    // pdfimages output by size alone.
    void SetUp() override {
        const std::string folder = media.path().string();
        still = test::WriteJpegStill(folder, "2026-05-01-10-00-00-000.jpg", 1920, 1080, 1);
        marked = test::WriteJpegStill(folder, "2026-05-01-10-00-00-000-marked.jpg", 960, 540, 9);
        bitmap = test::WriteBmpStill(folder, "2026-05-01-10-05-00000.bmp", 640, 480, 2);
        recording = test::WriteRecording(folder, "2026-05-01 10-10_00_000.avi", 1280, 720, 40);
        // Modification times rise 300 seconds apart, in the same order as the request lists the
        // files.
        test::SetModifiedTime(still, 1'777'629'600);
        test::SetModifiedTime(bitmap, 1'777'629'900);
        test::SetModifiedTime(recording, 1'777'630'200);
        Sidecar notes;
        notes.note = "管道接头处有裂纹";
        notes.markedFile = "2026-05-01-10-00-00-000-marked.jpg";
        std::string error;
        // The digest of the unmarked still is stored in its notes, and the first test expects that
        // same digest in the report text. The error text is not checked.
        notes.originalSha256 = Sha256OfFile(still, &error);
        notes.camera = "ORVX WiFi 8080";
        ASSERT_TRUE(WriteSidecar(still, notes).ok);
        // Without this reset the bitmap's notes would inherit the still's marked file, digest and
        // camera. The recording's notes then reuse the bitmap's with only the note changed.
        notes = Sidecar{};
        notes.note = "Corrosion at the elbow, office side";
        ASSERT_TRUE(WriteSidecar(bitmap, notes).ok);
        notes.note = "Drain run, 3 m from the inlet";
        ASSERT_TRUE(WriteSidecar(recording, notes).ok);
    }

    // Shared request: a title mixing Latin and Chinese script, the default page format, and the
    // three files in capture order. Each test changes only the fields it is about.
    ReportRequest Request(ReportLanguage language = ReportLanguage::English) const {
        ReportRequest request;
        request.title = "Boiler room 锅炉房";
        request.place = "ACME Ltd";
        request.inspector = "Li Wei";
        request.language = language;
        request.files = {still, bitmap, recording};
        return request;
    }
};

TEST_F(ReportTest, HoldsTitlePageEveryItemNotesHashesAndEmbeddedFonts) {
    const std::string pdf = out.File("report.pdf");
    const ReportResult result = WriteReport(Request(), pdf);
    ASSERT_TRUE(result.ok) << result.error;
    // A run with readable media and valid notes gives no warnings at all.
    EXPECT_TRUE(result.warnings.empty());
    // Cover with the contact sheet, one page per item, the digest appendix.
    EXPECT_EQ(result.pageCount, 5);
    // pdfinfo's own count must agree with result.pageCount, and its page size line names the
    // format in parentheses.
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "5");
    EXPECT_NE(PdfInfo(pdf, "Page size").find("(A4)"), std::string::npos);

    // Each expected string must appear somewhere in the text. They are the header fields, the
    // camera and every note, and all three digests. They also include the bitmap's file name and
    // the recording's duration in the form FormatDuration gives for 2500 ms. The rest are its
    // frame size with a multiplication sign, the first and last footers and the marked-version
    // label.
    const std::string text = PdfText(pdf);
    std::string error;
    for (const std::string& expected :
         {std::string("Inspection report"), std::string("Boiler room 锅炉房"),
          std::string("ACME Ltd"), std::string("Li Wei"), std::string("ORVX WiFi 8080"),
          std::string("管道接头处有裂纹"), std::string("Corrosion at the elbow, office side"),
          std::string("Drain run, 3 m from the inlet"), Sha256OfFile(still, &error),
          Sha256OfFile(bitmap, &error), Sha256OfFile(recording, &error),
          std::string("2026-05-01-10-05-00000.bmp"), std::string("00:02.5"),
          std::string("1280 × 720"), std::string("Page 1 of 5"), std::string("Page 5 of 5"),
          std::string("marked version shown")}) {
        // The whole text is printed on failure so a missing string can be placed. For the image
        // check that follows, thumbnails 228 wide keep each aspect: 1080 × 228 / 1920 = 128.25
        // gives 128, and 480 × 228 / 640 = 171. The 1280x720 frame is fitted to width 1200, giving
        // 720 × 1200 / 1280 = 675.
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // The contact sheet's thumbnails at 200 dpi of their printed size, then the marked
    // version (960x540) shown, not the original; the bitmap at its size; the recording by its
    // first frame, fitted into the report's picture size.
    EXPECT_EQ(PdfImages(pdf), (std::vector<std::string>{"228x128", "228x171", "228x128", "960x540",
                                                        "640x480", "1200x675"}));

    // pdffonts must list the Chinese-capable font, and every CID TrueType row must carry a "yes"
    // column. The failure message treats a row without one as a font left unembedded.
    const test::ProgramResult fonts = RunProgram({"pdffonts", pdf});
    ASSERT_EQ(fonts.exitCode, 0);
    EXPECT_NE(fonts.out.find("WenQuanYiMicroHei"), std::string::npos) << fonts.out;
    for (const std::string& line : test::Lines(fonts.out)) {
        if (line.find("CID TrueType") != std::string::npos) {
            EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
        }
    }
}

// Same media in Chinese on Letter paper. Only the localized labels and the footer are checked, and
// the Chinese footer also reads as page 1 of 5.
TEST_F(ReportTest, SpeaksChineseOnLetterPaper) {
    ReportRequest request = Request(ReportLanguage::Chinese);
    request.pageFormat = PageFormat::Letter;
    // A non-ASCII output file name must reach the file system intact.
    const std::string pdf = out.File("报告.pdf");
    const ReportResult result = WriteReport(request, pdf);
    ASSERT_TRUE(result.ok) << result.error;
    // The expected format name is lower case here, unlike the "(A4)" of the first test.
    EXPECT_NE(PdfInfo(pdf, "Page size").find("(letter)"), std::string::npos);
    const std::string text = PdfText(pdf);
    for (const char* expected :
         {"检测报告", "检测人员", "原始文件 SHA-256", "第 1 页，共 5 页", "录像", "时长"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// 120 numbered lines, each mixing Latin and Chinese, are far more than one page holds. Every line
// must land somewhere in the text, and the overflow must be labelled on the continuation pages.
TEST_F(ReportTest, ALongNoteGoesOnToContinuationPagesWithNothingLost) {
    std::string note;
    for (int i = 1; i <= 120; ++i)
        note += "Line " + std::to_string(i) + " of the findings 第" + std::to_string(i) + "行\n";
    Sidecar notes;
    notes.note = note;
    // Replaces the bitmap's notes written in SetUp, and the request then lists only the bitmap.
    ASSERT_TRUE(WriteSidecar(bitmap, notes).ok);
    ReportRequest request = Request();
    request.files = {bitmap};
    const std::string pdf = out.File("long.pdf");
    const ReportResult result = WriteReport(request, pdf);
    ASSERT_TRUE(result.ok) << result.error;
    // Only a lower bound is set, since how many lines fit a page depends on the layout.
    EXPECT_GE(result.pageCount, 4);
    // The PDF's own page count must equal the reported one, whatever it turns out to be.
    EXPECT_EQ(PdfInfo(pdf, "Pages"), std::to_string(result.pageCount));
    const std::string text = PdfText(pdf);
    for (int i = 1; i <= 120; ++i)
        EXPECT_NE(text.find("Line " + std::to_string(i) + " of the findings"), std::string::npos)
            << i;
    EXPECT_GE(Count(text, "(continued)"), 2u);
    EXPECT_EQ(PdfImages(pdf).size(), 2u);  // the contact sheet's thumbnail and the picture
}

// Two faults at once: a JPEG cut to a third of its bytes, and bitmap notes that stop mid-object so
// they are not valid JSON. Neither stops the report; each becomes a warning.
TEST_F(ReportTest, AnUnreadablePictureGetsAPlaceholderAndAWarning) {
    const std::string broken = media.File("broken.jpg");
    const std::string jpeg = test::MakeJpeg(640, 480, 3);
    test::WriteText(broken, jpeg.substr(0, jpeg.size() / 3));
    test::WriteText(SidecarPathFor(bitmap), "{\"note\": ");
    ReportRequest request = Request();
    request.files = {broken, bitmap};
    const std::string pdf = out.File("r.pdf");
    const ReportResult result = WriteReport(request, pdf);
    ASSERT_TRUE(result.ok) << result.error;
    // Exactly two warnings are expected, the notes warning first although the broken picture is
    // listed first in the request. The notes warning names the sidecar's path.
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_NE(result.warnings[0].find(SidecarPathFor(bitmap)), std::string::npos)
        << result.warnings[0];
    EXPECT_NE(result.warnings[1].find("broken.jpg: damaged JPEG picture"), std::string::npos)
        << result.warnings[1];
    // The broken file's page carries the placeholder sentence instead of a picture, so that file
    // adds no image, not even a thumbnail.
    EXPECT_NE(PdfText(pdf).find("The picture of this file cannot be read"), std::string::npos);
    EXPECT_EQ(PdfImages(pdf).size(), 2u);  // the bitmap's thumbnail and picture
}

// Each failure comes from the second file, after a usable still, so the whole request must be
// rejected before the output is opened. The old report's bytes must survive every case.
TEST_F(ReportTest, AFileThatCannotBeUsedStopsTheReportBeforeAnythingIsWritten) {
    const std::string pdf = out.File("r.pdf");
    test::WriteText(pdf, "previous report");
    struct Case {
        const char* name;
        std::string file;
        std::string error;
    };
    // Errors are compared by prefix, so any text may follow "is neither a picture".
    const std::vector<Case> cases{
        {"missing", media.File("gone.jpg"),
         "cannot read " + media.File("gone.jpg") + ": No such file or directory"},
        {"a folder", media.File("dir.avi"),
         "cannot read " + media.File("dir.avi") + ": not a file"},
        {"not media", media.File("notes.txt"), media.File("notes.txt") + " is neither a picture"},
    };
    // These are created after the case list, which only needs the paths, and gone.jpg is never
    // created. A folder with a recording's extension must still be refused as "not a file".
    std::filesystem::create_directory(media.File("dir.avi"));
    test::WriteText(media.File("notes.txt"), "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportRequest request = Request();
        request.files = {still, c.file};
        const ReportResult result = WriteReport(request, pdf);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(test::ReadText(pdf), "previous report");
    }
}

// Passes at most 4096 bytes in total to the real write, cutting a larger request short, then fails
// every call with ENOSPC. written is static, so every call in the process shares that budget. A
// first call of 10000 bytes writes 4096 and returns 4096, and the next returns -1.
ssize_t FullDiskWrite(int fd, const void* data, size_t length) {
    // Let a little through, as a disk that fills up midway does.
    static size_t written = 0;
    if (written < 4096) {
        const ssize_t done = ::write(fd, data, std::min<size_t>(length, 4096 - written));
        // A failed real write returns -1 and adds nothing to the total.
        written += done > 0 ? static_cast<size_t>(done) : 0;
        return done;
    }
    errno = ENOSPC;
    return -1;
}

// The writer must report ENOSPC with the system's text, keep the earlier file and leave no other
// file in the folder.
TEST_F(ReportTest, AFullDiskIsAClearErrorAndLeavesNoHalfFile) {
    const std::string pdf = out.File("r.pdf");
    test::WriteText(pdf, "previous report");
    // Starts from the system calls and replaces only write, so every other call stays the
    // system's.
    FileWriteCalls calls = SystemFileWriteCalls();
    calls.write = FullDiskWrite;
    ReportRequest request = Request();
    // Replacing is allowed, so the existing file does not stop the write; the failure must come
    // from the disk.
    request.output = OutputPolicy::ReplaceExisting;
    const ReportResult result = WriteReport(request, pdf, calls);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "cannot write " + pdf + ": No space left on device");
    EXPECT_EQ(test::ReadText(pdf), "previous report");
    // The one entry is the old report, so the aborted attempt left no temporary file behind.
    EXPECT_EQ(FilesIn(out.path()), 1u);
}

// In these cases the picture scales to fit and keeps its aspect and the top edge. 1920x1080 in
// 1000x1000 scales by 1000/1920 to 1000x562.5 at y 100. 480x640 in 1000x800 scales by 800/640 =
// 1.25 to 600x800, centred at x = (1000 − 600) / 2 = 200. An empty source gives a null rect.
TEST(ReportLayout, FitsPicturesAndFormatsDurations) {
    EXPECT_EQ(FitPictureRect(QSizeF(1920, 1080), QRectF(0, 100, 1000, 1000)),
              QRectF(0, 100, 1000, 562.5));
    EXPECT_EQ(FitPictureRect(QSizeF(480, 640), QRectF(0, 0, 1000, 800)), QRectF(200, 0, 600, 800));
    EXPECT_TRUE(FitPictureRect(QSizeF(0, 0), QRectF(0, 0, 10, 10)).isNull());
    // Durations round to tenths of a second: 187 ms gives 0.2 s, and 59,960 ms rounds to 60.0 s,
    // carrying into the minutes as 01:00.0. An hour shows as 1:00:00.0 with the hour unpadded, and
    // a negative duration prints as zero.
    const std::vector<std::pair<int64_t, std::string>> durations{
        {0, "00:00.0"},      {187, "00:00.2"},         {2500, "00:02.5"},
        {59'960, "01:00.0"}, {3'600'000, "1:00:00.0"}, {-5, "00:00.0"}};
    for (const auto& [ms, text] : durations)
        EXPECT_EQ(FormatDuration(ms), text) << ms;
}

// Runs the built command-line tool in a child process against the fixture's media and notes. The
// program's folder comes from the ORVX_BINARY_DIR build definition.
class ReportCliTest : public ReportTest {
protected:
    test::ProgramResult Cli(std::vector<std::string> args) {
        // The program path goes first, since RunProgram takes the program and its arguments in one
        // list.
        args.insert(args.begin(), std::string(ORVX_BINARY_DIR) + "/tools/cli/orvx-cli");
        return RunProgram(args);
    }
};

// On success the tool prints one line on standard output with the page and item counts. The PDF
// has the same five pages and six images as the library's report of these files.
TEST_F(ReportCliTest, WritesTheReportOfTheFilesGiven) {
    const std::string pdf = out.File("cli.pdf");
    const test::ProgramResult result =
        Cli({"report", "--title", "Site 7", "--place", "Harbour", "--inspector", "Ana",
             "--language", "en", "--page", "letter", "--out", pdf, still, bitmap, recording});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "wrote " + pdf + ": 5 pages, 3 items\n");
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "5");
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Site 7"), std::string::npos);
    EXPECT_NE(text.find("管道接头处有裂纹"), std::string::npos);
    EXPECT_EQ(PdfImages(pdf).size(), 6u);  // thumbnails and pictures
}

// Command mistakes exit with 2 and point to --help, while problems with files exit with 1. No case
// may leave cli.pdf behind, whatever the cause.
TEST_F(ReportCliTest, SaysWhatIsWrongWithTheCommandOrTheFiles) {
    const std::string pdf = out.File("cli.pdf");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // The logo case with a notes file expects no trailing newline, so more text may follow "not a
    // picture". The last case's folder does not exist, so the write fails with ENOENT.
    const std::vector<Case> cases{
        {{"report", "--out", pdf, still},
         2,
         "orvx-cli: report needs --title (try orvx-cli report --help)\n"},
        {{"report", "--title", "T", still},
         2,
         "orvx-cli: report needs --out (try orvx-cli report --help)\n"},
        {{"report", "--title", "T", "--out", pdf},
         2,
         "orvx-cli: report needs at least one picture or recording (try orvx-cli report --help)\n"},
        {{"report", "--title", "T", "--page", "a5", "--out", pdf, still},
         2,
         "orvx-cli: report --page takes a4 or letter, not a5 (try orvx-cli report --help)\n"},
        {{"report", "--title", "T", "--out", pdf, media.File("none.jpg")},
         1,
         "orvx-cli: report: cannot read " + media.File("none.jpg") +
             ": No such file or directory\n"},
        {{"report", "--title", "T", "--per-page", "3", "--out", pdf, still},
         2,
         "orvx-cli: report --per-page takes 1, 2, 4 or 6, not 3 (try orvx-cli report --help)\n"},
        {{"report", "--title", "T", "--logo", media.File("none.png"), "--out", pdf, still},
         1,
         "orvx-cli: report: logo " + media.File("none.png") + ": No such file or directory\n"},
        {{"report", "--title", "T", "--logo", still + ".orvx.json", "--out", pdf, still},
         1,
         "orvx-cli: report: logo " + still + ".orvx.json: not a picture"},
        {{"report", "--title", "T", "--out", "/proc/no/such/r.pdf", still},
         1,
         "orvx-cli: report: cannot write /proc/no/such/r.pdf: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        // Several cases share a last argument, so the expected message tells those apart in the
        // failure output.
        SCOPED_TRACE(c.args.back());
        const test::ProgramResult result = Cli(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // stderr need only contain the expected text somewhere.
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // This is checked after every case, so a file left by any earlier failure would also show
        // here.
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
}

// Where --out may write: never over one of the report's files (under any name), never
// replacing a link or a file that is not a regular file, an existing file only with --force,
// and a device as a device.
TEST_F(ReportCliTest, WritesOnlyWhereItMayAndADeviceAsADevice) {
    // Read once before any case, so each later check proves the still is byte-for-byte unchanged
    // by every attempt.
    const std::string stillBytes = test::ReadText(still);
    // Written by the "symbolic link to another file" case and read back by linkKept.
    const std::string notes = out.File("notes.txt");
    struct Case {
        const char* name;
        std::function<std::string()> make;  // returns the --out path
        bool force;
        int exitCode;
        std::string err;                                // part of stderr ("" when it succeeds)
        std::function<void(const std::string&)> check;  // what must hold afterwards
    };
    // A written report must start with the PDF header "%PDF-".
    const auto isPdf = [](const std::string& path) {
        EXPECT_EQ(test::ReadText(path).substr(0, 5), "%PDF-") << path;
    };
    const auto stillUnchanged = [&](const std::string&) {
        EXPECT_EQ(test::ReadText(still), stillBytes);
    };
    // The link itself must remain, and its target must keep its content.
    const auto linkKept = [&](const std::string& path) {
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(test::ReadText(notes), "my notes");
    };
    // The device must still be a character device, not replaced by a regular file.
    const auto device = [](const std::string& path) {
        EXPECT_TRUE(std::filesystem::is_character_file(path)) << path;
    };
    // Cases run in order in one shared folder, each make using its own names. The hard link case
    // shows a picture is recognized by file identity, not by name, and the notes file counts as
    // one of the report's files. Links are refused even with --force, and the dangling one must
    // not create its target.
    const std::vector<Case> cases{
        {"a new file", [&] { return out.File("new.pdf"); }, false, 0, "", isPdf},
        {"one of the pictures (the .pdf name forgotten)", [&] { return still; }, false, 1,
         "will not write the report over " + still + ": it is one of the report's own files",
         stillUnchanged},
        {"one of the pictures, even with --force", [&] { return still; }, true, 1,
         "it is one of the report's own files", stillUnchanged},
        {"a hard link to one of the pictures",
         [&] {
             std::filesystem::create_hard_link(still, out.File("hard.pdf"));
             return out.File("hard.pdf");
         },
         true, 1, "it is one of the report's own files", stillUnchanged},
        {"a symbolic link to one of the pictures",
         [&] {
             std::filesystem::create_symlink(still, out.File("soft.pdf"));
             return out.File("soft.pdf");
         },
         true, 1, "it is one of the report's own files", stillUnchanged},
        {"the notes file of a picture", [&] { return SidecarPathFor(still); }, true, 1,
         "it is one of the report's own files",
         [&](const std::string&) { EXPECT_EQ(ReadSidecar(still).data.note, "管道接头处有裂纹"); }},
        {"a symbolic link to another file",
         [&] {
             test::WriteText(notes, "my notes");
             std::filesystem::create_symlink(notes, out.File("link.pdf"));
             return out.File("link.pdf");
         },
         true, 1, "will not replace " + out.File("link.pdf") + ": it is a symbolic link", linkKept},
        {"a symbolic link to nothing",
         [&] {
             std::filesystem::create_symlink(out.File("nowhere.pdf"), out.File("dangling.pdf"));
             return out.File("dangling.pdf");
         },
         true, 1, "it is a symbolic link",
         [&](const std::string&) {
             EXPECT_FALSE(std::filesystem::exists(out.File("nowhere.pdf")));
         }},
        {"an existing file",
         [&] {
             test::WriteText(out.File("old.pdf"), "last week's report");
             return out.File("old.pdf");
         },
         false, 1, out.File("old.pdf") + " already exists (--force replaces it)",
         [](const std::string& path) { EXPECT_EQ(test::ReadText(path), "last week's report"); }},
        {"an existing file with --force",
         [&] {
             test::WriteText(out.File("older.pdf"), "last month's report");
             return out.File("older.pdf");
         },
         true, 0, "", isPdf},
        {"a folder",
         [&] {
             std::filesystem::create_directory(out.File("folder.pdf"));
             return out.File("folder.pdf");
         },
         true, 1, "cannot write " + out.File("folder.pdf") + ": Is a directory",
         [](const std::string& path) { EXPECT_TRUE(std::filesystem::is_directory(path)); }},
        {"a device that is full", [] { return std::string("/dev/full"); }, false, 1,
         "orvx-cli: report: cannot write /dev/full: No space left on device\n", device},
        {"a device that takes everything", [] { return std::string("/dev/null"); }, false, 0, "",
         device},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // make runs here, creating whatever the case needs before the tool starts.
        const std::string target = c.make();
        std::vector<std::string> args{"report", "--title", "T"};
        if (c.force)
            args.push_back("--force");
        // Two media files: the three files of the first test give five pages, so these two give
        // four.
        for (const std::string& arg : {std::string("--out"), target, still, bitmap})
            args.push_back(arg);
        const test::ProgramResult result = Cli(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // The success line appears only when the tool succeeds, and every failure leaves standard
        // output empty.
        if (c.exitCode == 0)
            EXPECT_EQ(result.out, "wrote " + target + ": 4 pages, 2 items\n");
        else
            EXPECT_EQ(result.out, "");
        // For successful cases err is "", which find locates at 0, so stderr is left
        // unconstrained.
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        c.check(target);
    }
}

// Standard output here is a file (as with "> r.pdf"), reached through the /dev/stdout link.
TEST_F(ReportCliTest, WritesToStandardOutputThroughItsLink) {
    // The PDF itself goes to standard output, so the tool's summary line must move to standard
    // error.
    const test::ProgramResult result =
        Cli({"report", "--title", "T", "--out", "/dev/stdout", still});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, 5), "%PDF-");
    // The output must end with the PDF trailer, which shows the whole document came through the
    // link and not only its start.
    EXPECT_EQ(result.out.substr(result.out.size() - 6), "%%EOF\n");
    // Three pages for one file: cover, its item page and the appendix. "1 items" is printed as it
    // stands.
    EXPECT_NE(result.err.find("wrote /dev/stdout: 3 pages, 1 items\n"), std::string::npos);
}

// A report with a picture that could not be drawn is written, says why on that page, and the
// command fails so that a script can tell it from a complete one.
TEST_F(ReportCliTest, FailsWhenAPictureCouldNotBeDrawn) {
    // One valid JPEG is cut to half its bytes for the first case. An empty file and plain text
    // both count as not a JPEG.
    const std::string jpeg = test::MakeJpeg(640, 480, 3);
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;  // on the page
    } cases[] = {
        {"cut short", jpeg.substr(0, jpeg.size() / 2), "damaged JPEG picture"},
        {"empty", "", "not a JPEG picture"},
        {"not a JPEG picture", "hello, this is text", "not a JPEG picture"},
    };
    // Numbered names (bad1.jpg with with-bad1.pdf, and so on) keep every case's output new, since
    // without --force an existing file would be refused.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picture = media.File("bad" + std::to_string(++n) + ".jpg");
        test::WriteText(picture, c.bytes);
        const std::string pdf = out.File("with-bad" + std::to_string(n) + ".pdf");
        const test::ProgramResult result =
            Cli({"report", "--title", "T", "--out", pdf, still, picture});
        // The report counts as written, with a four-page line on stdout, yet the exit code is 1.
        // stderr carries a warning naming the file and its reason, plus a summary count of undrawn
        // pictures.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "wrote " + pdf + ": 4 pages, 2 items\n");
        EXPECT_NE(result.err.find("orvx-cli: report: warning: " + picture + ": " + c.reason),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("orvx-cli: report: 1 of 2 pictures could not be drawn"),
                  std::string::npos)
            << result.err;
        const std::string text = PdfText(pdf);
        EXPECT_NE(text.find("The picture of this file cannot be read"), std::string::npos);
        // The reason given in the warning must also appear on the report page.
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace orvx::gallery
