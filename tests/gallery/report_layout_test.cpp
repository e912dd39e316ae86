// The report's layouts and identity on real media, read back with poppler's tools: every item,
// digest, status and location at 1, 2, 4 and 6 items per page in both languages; texts of any
// length stay on the page; a logo that cannot be used stops the report before anything is
// written.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <regex>
#include <sstream>

#include "base/qt_text.h"
#include "gallery/report.h"
#include "gallery/sha256.h"
#include "gallery/sidecar.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/media/media_test_support.h"

namespace orvx::gallery {
namespace {

using test::RunProgram;
using test::TempDir;

// Runs pdftotext to standard output. -layout keeps the page's columns unless the raw reading order
// is asked for. A failing exit marks the test failed, but the text is returned anyway.
std::string PdfText(const std::string& pdf, bool layout = true) {
    std::vector<std::string> args{"pdftotext"};
    if (layout)
        args.push_back("-layout");
    args.insert(args.end(), {pdf, "-"});
    const test::ProgramResult result = RunProgram(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// Reads the count from pdfinfo's Pages line, or -1 when that line is missing, so a count check
// then fails.
int PdfPages(const std::string& pdf) {
    const test::ProgramResult result = RunProgram({"pdfinfo", pdf});
    std::smatch match;
    const std::regex line("Pages:\\s*(\\d+)");
    return std::regex_search(result.out, match, line) ? std::stoi(match[1]) : -1;
}

// Words whose box reaches outside the margins (15 mm) of any page, as "word (x, y)".
std::vector<std::string> WordsOffThePage(const std::string& pdf) {
    const test::ProgramResult result = RunProgram({"pdftotext", "-bbox", pdf, "-"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> off;
    const std::regex page(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
    const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    // 15 mm in points is 15 / 25.4 * 72, about 42.5; less one point of slack, about 41.5.
    const double margin = 15.0 / 25.4 * 72 - 1.0;  // a point of slack for glyph sides
    double width = 0, height = 0;
    // Page lines come before their words, so each word is checked against the size of the page it
    // sits on.
    for (const std::string& line : test::Lines(result.out)) {
        std::smatch m;
        if (std::regex_search(line, m, page)) {
            width = std::stod(m[1]);
            height = std::stod(m[2]);
        } else if (std::regex_search(line, m, word)) {
            const double x0 = std::stod(m[1]), y0 = std::stod(m[2]), x1 = std::stod(m[3]),
                         y1 = std::stod(m[4]);
            // Box coordinates start at the page's top left, so the right and bottom limits are the
            // page size minus the margin.
            if (x0 < margin || y0 < margin || x1 > width - margin || y1 > height - margin)
                off.push_back(m[5].str() + " (" + m[3].str() + ", " + m[4].str() + ")");
        }
    }
    return off;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search restarts one character after each hit, so overlapping matches are counted too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class ReportLayoutTest : public ::testing::Test {
protected:
    // media holds the inputs and out holds the reports. files and notes are kept index for index.
    TempDir media, out;
    std::vector<std::string> files;
    std::vector<Sidecar> notes;

    // Seven stills a minute apart cycle through Defect, Monitor, Ok and None, and the even ones
    // get Bay 1, 3, 5 and 7. So items 1 and 5 are defects with a location, and items 2 and 6 are
    // to monitor.
    void SetUp() override {
        const std::string folder = media.path().string();
        const ItemStatus statuses[] = {ItemStatus::Defect, ItemStatus::Monitor, ItemStatus::Ok,
                                       ItemStatus::None};
        for (int i = 0; i < 7; ++i) {
            const std::string name = "2026-05-01-10-0" + std::to_string(i) + "-00-000.jpg";
            files.push_back(test::WriteJpegStill(folder, name, 640, 480, static_cast<uint8_t>(i)));
            Sidecar sidecar;
            sidecar.note = "note of item " + std::to_string(i + 1);
            sidecar.status = statuses[i % 4];
            if (i % 2 == 0)
                sidecar.location = "Bay " + std::to_string(i + 1);
            ASSERT_TRUE(WriteSidecar(files.back(), sidecar).ok);
            notes.push_back(sidecar);
        }
        // The eighth item is a recording with no notes file. Its empty Sidecar keeps the indexes
        // lined up.
        files.push_back(test::WriteRecording(folder, "2026-05-01 11-00_00_000.avi", 320, 240, 10));
        notes.push_back(Sidecar{});
    }

    // Every request has the same identity and all eight files. Only the language and the items per
    // page vary.
    ReportRequest Request(ReportLanguage language, int perPage) const {
        ReportRequest request;
        request.title = "Pump house";
        request.number = "R-0042";
        request.company = "ACME Inspection";
        request.inspector = "Li Wei";
        request.place = "Harbour 3";
        request.conclusion = "One weld needs repair.";
        request.recommendations = "Repair and re-inspect.";
        request.language = language;
        request.itemsPerPage = perPage;
        request.files = files;
        return request;
    }
};

TEST_F(ReportLayoutTest, EveryItemDigestStatusAndLocationAtEveryLayoutInBothLanguages) {
    std::string error;
    // Digests of the media files, computed here to compare with what the report prints.
    std::vector<std::string> digests;
    for (const std::string& file : files)
        digests.push_back(Sha256OfFile(file, &error));
    for (const ReportLanguage language : {ReportLanguage::English, ReportLanguage::Chinese}) {
        const ReportTexts& texts = ReportTextsFor(language);
        for (const int perPage : {1, 2, 4, 6}) {
            SCOPED_TRACE("per page " + std::to_string(perPage) +
                         (language == ReportLanguage::Chinese ? " zh" : " en"));
            // The file name carries the language's OK status text, so the two languages write
            // different files.
            const std::string pdf = out.File("r" + std::to_string(perPage) +
                                             ToQString(texts.statusOk).toStdString() + ".pdf");
            const ReportResult result = WriteReport(Request(language, perPage), pdf);
            ASSERT_TRUE(result.ok) << result.error;
            // Cover, the item pages, one appendix page.
            const int itemPages = (8 + perPage - 1) / perPage;
            EXPECT_EQ(result.pageCount, 1 + itemPages + 1);
            EXPECT_EQ(PdfPages(pdf), result.pageCount);
            const std::string text = PdfText(pdf);
            const std::string raw = PdfText(pdf, false);
            // The running header on every page, the footer with the count.
            EXPECT_EQ(Count(text, "R-0042"), static_cast<size_t>(result.pageCount) + 1)
                << text;  // the cover lists it once more
            for (const std::string& expected :
                 {std::string("ACME Inspection"), std::string("Pump house"),
                  std::string("One weld needs repair."), std::string("Repair and re-inspect.")})
                EXPECT_NE(text.find(expected), std::string::npos) << expected;
            for (size_t i = 0; i < files.size(); ++i) {
                SCOPED_TRACE(files[i]);
                const std::string name = files[i].substr(files[i].rfind('/') + 1);
                EXPECT_NE(text.find(name), std::string::npos);
                // In full in the appendix, and on the item's own page: whole or compact.
                EXPECT_EQ(Count(raw, digests[i]), perPage == 1 ? 2u : 1u);
                if (perPage > 1) {
                    // The compact form keeps the first 10 and the last 6 characters around an
                    // ellipsis.
                    const std::string compact =
                        digests[i].substr(0, 10) + "…" + digests[i].substr(digests[i].size() - 6);
                    EXPECT_NE(text.find(compact), std::string::npos) << compact;
                }
                if (!notes[i].note.empty()) {
                    EXPECT_NE(text.find(notes[i].note), std::string::npos);
                }
                if (!notes[i].location.empty()) {
                    EXPECT_NE(text.find(notes[i].location), std::string::npos);
                }
            }
            // Statuses: on the item pages and the contact sheet, the findings on the cover.
            const std::string defect = ToQString(texts.statusDefect).toStdString();
            const std::string monitor = ToQString(texts.statusMonitor).toStdString();
            // Two items of each status, each on its item page and on the contact sheet, plus at
            // least one mention on the cover.
            EXPECT_GE(Count(text, defect), 2u * 2 + 1);
            EXPECT_GE(Count(text, monitor), 2u * 2 + 1);
            // The cover's findings list the defect items by number, each with its location.
            EXPECT_NE(text.find("1 (Bay 1), 5 (Bay 5)"), std::string::npos) << text;
            EXPECT_TRUE(WordsOffThePage(pdf).empty());
            // The properties a PDF reader shows; poppler reads the file without a complaint.
            const test::ProgramResult info = RunProgram({"pdfinfo", pdf});
            EXPECT_EQ(info.err, "");
            // Author joins the inspector and the company. Subject joins the language's heading,
            // the place and the report number.
            for (const std::string& expected :
                 {std::string("Title:           Pump house"),
                  std::string("Author:          Li Wei, ACME Inspection"),
                  "Subject:         " + ToQString(texts.heading).toStdString() +
                      ": Harbour 3 (R-0042)"})
                EXPECT_NE(info.out.find(expected), std::string::npos) << info.out;
        }
    }
}

// Page numbers (1-based) whose text holds part, from pdftotext's form feeds; blanks and line
// ends do not count, so a wrapped text is found as well.
std::vector<int> PagesWith(const std::string& text, const std::string& part) {
    const auto solid = [](std::string value) {
        std::erase_if(value, [](char c) { return c == ' ' || c == '\n'; });
        return value;
    };
    std::vector<int> pages;
    int page = 1;
    size_t start = 0;
    while (start < text.size()) {
        // Each form feed ends a page. The last page may run to the end of the text without one.
        const size_t end = std::min(text.find('\f', start), text.size());
        if (solid(text.substr(start, end - start)).find(solid(part)) != std::string::npos)
            pages.push_back(page);
        ++page;
        // A text that ends in a form feed stops here, so no empty page is counted after it.
        start = end + 1;
    }
    return pages;
}

TEST_F(ReportLayoutTest, MeasurementsTheirCaveatAndTheCameraAtEveryLayoutInBothLanguages) {
    // Item 1: marked, with a reference and two measured lines, taken by a named camera at a
    // known size. Item 2: a name only. The others: notes from before cameras were recorded.
    const std::string folder = media.path().string();
    test::WriteJpegStill(folder, "2026-05-01-10-00-00-000-marked.jpg", 640, 480, 9);
    // The marked file must exist for the report to show the lengths.
    notes[0].markedFile = "2026-05-01-10-00-00-000-marked.jpg";
    // A 20 mm reference, then lines of 25 and 3.1 mm, printed as 20.0, 25.0 and 3.10.
    notes[0].measurements = {{true, 20, "mm"}, {false, 25, "mm"}, {false, 3.1, "mm"}};
    notes[0].camera = "Endoscope E1";
    notes[0].cameraWidth = 1280;
    notes[0].cameraHeight = 720;
    notes[1].camera = "WiFi scope";
    for (size_t i = 0; i < 2; ++i)
        ASSERT_TRUE(WriteSidecar(files[i], notes[i]).ok);
    for (const ReportLanguage language : {ReportLanguage::English, ReportLanguage::Chinese}) {
        const ReportTexts& texts = ReportTextsFor(language);
        const std::string caveat = ToQString(texts.measureCaveat).toStdString();
        const std::string reference = ToQString(texts.reference).toStdString() + " 20.0 mm";
        for (const int perPage : {1, 2, 4, 6}) {
            SCOPED_TRACE("per page " + std::to_string(perPage) +
                         (language == ReportLanguage::Chinese ? " zh" : " en"));
            const std::string pdf = out.File("m" + std::to_string(perPage) + ".pdf");
            ReportRequest request = Request(language, perPage);
            // The second language writes to the same name, so the request asks to replace it.
            request.output = OutputPolicy::ReplaceExisting;
            const ReportResult result = WriteReport(request, pdf);
            ASSERT_TRUE(result.ok) << result.error;
            const std::string text = PdfText(pdf, false);
            // The item's page (page 2, after the cover) lists the lengths in drawing order.
            const std::vector<int> lengths = PagesWith(text, reference + " · 25.0 mm · 3.10 mm");
            EXPECT_EQ(lengths, std::vector<int>{2}) << text;
            // The caveat: on the cover and at the foot of the item's page, nowhere else.
            const std::vector<int> caveats = PagesWith(text, caveat);
            EXPECT_EQ(caveats, (std::vector<int>{1, 2})) << text;
            // The camera with its size shows on the cover and on the item's page.
            EXPECT_EQ(PagesWith(text, "Endoscope E1 (1280 × 720)"), (std::vector<int>{1, 2}));
            EXPECT_FALSE(PagesWith(text, "WiFi scope").empty());
            EXPECT_TRUE(WordsOffThePage(pdf).empty());
        }
    }
    // Without the marked version the lengths and their caveat are not shown.
    std::filesystem::remove(media.File("2026-05-01-10-00-00-000-marked.jpg"));
    const std::string pdf = out.File("unmarked.pdf");
    ASSERT_TRUE(WriteReport(Request(ReportLanguage::English, 1), pdf).ok);
    const std::string text = PdfText(pdf, false);
    EXPECT_EQ(text.find("25.0 mm"), std::string::npos);
    EXPECT_EQ(
        text.find(ToQString(ReportTextsFor(ReportLanguage::English).measureCaveat).toStdString()),
        std::string::npos);
}

// Items from before cameras were recorded: the cover says so.
TEST_F(ReportLayoutTest, TheCoverSaysWhenNoItemRecordedItsCamera) {
    const std::string pdf = out.File("old.pdf");
    ASSERT_TRUE(WriteReport(Request(ReportLanguage::English, 4), pdf).ok);
    // The cover is everything before the first form feed.
    const std::string cover = PdfText(pdf).substr(0, PdfText(pdf).find('\f'));
    // One or more blanks between label and value, since -layout spaces out columns.
    EXPECT_TRUE(std::regex_search(cover, std::regex("Camera +not recorded"))) << cover;
}

TEST_F(ReportLayoutTest, TextsOfAnyLengthStayOnThePage) {
    // A 400-character word cannot wrap, and 300 numbered words fill many lines. Each identity
    // field and the notes get one or the other.
    std::string longWord(400, 'W'), longText;
    for (int i = 0; i < 300; ++i)
        longText += "word" + std::to_string(i) + " ";
    Sidecar sidecar;
    sidecar.note = longWord + " " + longText;
    sidecar.location = longText;
    sidecar.status = ItemStatus::Defect;
    ASSERT_TRUE(WriteSidecar(files[0], sidecar).ok);
    for (const int perPage : {1, 2, 4, 6}) {
        SCOPED_TRACE(perPage);
        ReportRequest request = Request(ReportLanguage::English, perPage);
        request.title = longText;
        request.number = longWord;
        request.company = longWord;
        request.place = longText;
        request.inspector = longText;
        request.conclusion = longWord + longText;
        request.recommendations = longText + longWord;
        const std::string pdf = out.File("long" + std::to_string(perPage) + ".pdf");
        const ReportResult result = WriteReport(request, pdf);
        ASSERT_TRUE(result.ok) << result.error;
        const std::vector<std::string> off = WordsOffThePage(pdf);
        // The message reads off.front() only when the check fails, that is when the list is not
        // empty.
        EXPECT_TRUE(off.empty()) << off.size() << " words, first " << off.front();
        // Texts too long to fit are shortened with an ellipsis.
        EXPECT_NE(PdfText(pdf).find("…"), std::string::npos);
    }
}

TEST_F(ReportLayoutTest, ALogoThatCannotBeUsedStopsTheReportBeforeAnythingIsWritten) {
    const std::string logo = media.File("logo.png");
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(QString::fromStdString(logo)));
    const std::string text = media.File("logo-text.png");
    test::WriteText(text, "this is not a picture");
    const std::string wide = media.File("wide.png");
    // 7000 x 10 is only a few bytes as a one-bit picture, but too many pixels.
    QImage huge(7000, 10, QImage::Format_Mono);
    huge.fill(0);
    ASSERT_TRUE(huge.save(QString::fromStdString(wide)));
    const std::string heavy = media.File("heavy.png");
    // Nine MiB of plain text. The expected error is the size, not "not a picture", so the byte
    // limit is checked before the content.
    test::WriteText(heavy, std::string(9 * 1024 * 1024, 'x'));
    const struct {
        const char* name;
        std::string path;
        std::string error;  // empty: the report is written
    } cases[] = {
        {"a picture", logo, ""},
        {"missing", media.File("none.png"), "logo " + media.File("none.png") + ": No such file"},
        {"not a picture", text, "logo " + text + ": not a picture"},
        {"too many pixels", wide, "logo " + wide + ": too large (7000 x 10 pixels"},
        {"too many bytes", heavy, "logo " + heavy + ": too large (9 MiB"},
        {"a folder", media.path().string(), ": not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = out.File("logo.pdf");
        // A previous report at the target must survive every refused logo, even with
        // ReplaceExisting.
        test::WriteText(pdf, "previous report");
        ReportRequest request = Request(ReportLanguage::English, 6);
        request.logoPath = c.path;
        request.output = OutputPolicy::ReplaceExisting;
        const ReportResult result = WriteReport(request, pdf);
        if (c.error.empty()) {
            ASSERT_TRUE(result.ok) << result.error;
            const test::ProgramResult images = RunProgram({"pdfimages", "-list", pdf});
            // pdfimages lists the embedded logo's width and height in its columns.
            EXPECT_NE(images.out.find("300   100"), std::string::npos) << images.out;
            continue;
        }
        EXPECT_FALSE(result.ok);
        // Errors are matched as fragments. The folder case checks only the reason.
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
        EXPECT_EQ(test::ReadText(pdf), "previous report");
    }
}

TEST_F(ReportLayoutTest, RefusesItemsPerPageItHasNoLayoutFor) {
    // Only 1, 2, 4 and 6 have layouts. Zero, a negative count, and 3, 5 or 8 are refused without
    // the file being created.
    for (const int perPage : {0, 3, 5, 8, -1}) {
        const std::string pdf = out.File("n.pdf");
        const ReportResult result = WriteReport(Request(ReportLanguage::English, perPage), pdf);
        EXPECT_FALSE(result.ok) << perPage;
        EXPECT_NE(result.error.find("1, 2, 4 or 6"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
}

}  // namespace
}  // namespace orvx::gallery
