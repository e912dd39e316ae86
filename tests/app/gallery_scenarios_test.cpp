// The gallery page in the real main window (offscreen): the fifth header tab, thumbnails of a
// folder of real media, selection by mouse, notes, the report, opening and deleting. The
// desktop's ways out (viewer, dialogs, trash) are the page's hooks, recorded here.
//
// Screenshots for people to look at when ORVX_GALLERY_SCREENSHOT_DIR names a folder:
//   ORVX_GALLERY_SCREENSHOT_DIR=docs/screenshots build/tests/app/orvx_test_app_gallery
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <regex>

#include "app/core/application.h"
#include "app/viewer.h"
#include "app/win_init_load.h"
#include "app/win_main_dlg.h"
#include "base/qt_text.h"
#include "base/text.h"
#include "capture/fakecam/fake_cameras.h"
#include "gallery/report_identity.h"
#include "gallery/sha256.h"
#include "gallery/sidecar.h"
#include "gallery/thumbnail.h"
#include "gallery/trash.h"
#include "kit/basic_controls.h"
#include "kit/container.h"
#include "kit/edit.h"
#include "kit/list.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/media/media_test_support.h"
#include "ui/controls/annotate_canvas_ui.h"
#include "ui/controls/gallery_view_ui.h"
#include "ui/pages/gallery_texts.h"
#include "ui/pages/win_annotate.h"
#include "viewer_scenario.h"
#include "viewer_test_support.h"

namespace orvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PumpUntil;

// Builds on ViewerScenario's session and its temporary folder_, which the hooks below point into.
// SetUp makes and fills the media folders before any test starts the viewer, so the gallery's
// first scan finds them.
class GalleryScenario : public test::ViewerScenario {
protected:
    void SetUp() override {
        ViewerScenario::SetUp();
        fs::create_directories(Pictures());
        fs::create_directories(Videos());
        MakeMedia();
    }

    fs::path Pictures() const { return PictureFolder(); }
    fs::path Videos() const { return VideoFolder(); }

    // Two days of an inspection: stills of both kinds, recordings, one damaged picture and one
    // damaged notes file.
    void MakeMedia() {
        // Trace of the times: five JPEG stills on day 1 at +60 to +300 s, a BMP at day 2, a JPEG
        // at day 2 +60, the recording at +120, and the broken file at +180. That is nine items.
        // Newest first, the broken file is tile 0, the recording 1, the JPEG 2 and the BMP 3; the
        // day-1 stills are tiles 4 to 8.
        const std::string pictures = Pictures().string(), videos = Videos().string();
        const int64_t day1 = 1'777'629'600;  // 2026-05-01 10:00 UTC
        const int64_t day2 = day1 + 86'400;
        int64_t t = day1;
        for (int i = 0; i < 5; ++i) {
            // Each still gets its own minute in the name and a different last argument, so no two
            // are the same.
            const std::string name = "2026-05-01-10-0" + std::to_string(i) + "-00-000.jpg";
            // t += 60 is evaluated as the argument, so the first still gets day1 + 60 and the
            // fifth day1 + 300.
            test::SetModifiedTime(
                test::WriteJpegStill(pictures, name, 1280, 720, static_cast<uint8_t>(i + 1)),
                t += 60);
        }
        test::SetModifiedTime(
            test::WriteBmpStill(pictures, "2026-05-02-09-0000000.bmp", 640, 480, 7), day2);
        test::SetModifiedTime(
            test::WriteJpegStill(pictures, "2026-05-02-09-01-00-000.jpg", 1920, 1080, 8),
            day2 + 60);
        test::SetModifiedTime(
            test::WriteRecording(videos, "2026-05-02 09-02_00_000.avi", 640, 360, 24), day2 + 120);
        // A .jpg holding text: it is the newest item, and its thumbnail cannot be decoded.
        broken_ = pictures + "/2026-05-02-09-03-00-000.jpg";
        test::WriteText(broken_, "this is not a picture");
        test::SetModifiedTime(broken_, day2 + 180);
        // The oldest still is a good picture, but its notes file is cut off in the middle of a
        // JSON string.
        damagedNotes_ = pictures + "/2026-05-01-10-00-00-000.jpg";
        test::WriteText(gallery::SidecarPathFor(damagedNotes_), "{\"note\": \"cut");
    }

    // cameraUrl: the WiFi camera's address; empty: one where nothing answers.
    void StartViewer(int32_t language, const std::string& cameraUrl = {}) {
        // The language is stored in the settings before the viewer starts, so the window opens in
        // it. The tests pair 1 with English texts and 0 with Chinese.
        SettingsValues settings = Application::Instance().Settings();
        settings.language = language;
        Application::Instance().SetSettings(settings);
        // The watcher starts at the end of the first paint's initialisation, which the
        // shared start waits for.
        ViewerScenario::StartViewer(cameraUrl.empty() ? test::LoopbackUrl(test::FreePort())
                                                      : cameraUrl);
        // The hooks are replaced after the start and before the gallery opens. Each one records
        // what the page would have shown or opened and answers from the fixture's flags.
        PageGallery::Hooks& hooks = Main().GalleryPage().CurrentHooks();
        // Records the local file path, and returns openAnswer_ so that a test can act as though no
        // program opened the file.
        hooks.openUrl = [this](const QUrl& url) {
            opened_.push_back(url.toLocalFile().toStdString());
            return openAnswer_;
        };
        hooks.confirm = [this](const QString&, const QString& text) {
            asked_.push_back(text);
            return confirmAnswer_;
        };
        hooks.inform = [this](const QString& caption, const QString& text) {
            told_.push_back(text);
            captions_.push_back(caption);
        };
        // Returns folder_/report without an extension. The page adds ".pdf", which gives the
        // folder_/report.pdf the tests read.
        hooks.chooseReportPath = [this](const QString&, const QString&) -> std::optional<QString> {
            return QString::fromStdString((folder_ / "report").string());
        };
        // The report's title-page details are remembered in this file, which a test reads back.
        hooks.reportIdentityFile = (folder_ / "report.json").string();
        hooks.chooseLogo = [this](const QString&) -> std::optional<QString> {
            return QString::fromStdString(logo_);
        };
        // The trash and the thumbnail cache both lie inside folder_, so the tests write nowhere
        // else.
        hooks.homeTrash = (folder_ / "Trash").string();
        hooks.thumbnailFolder = (folder_ / "cache").string();
    }

    CGalleryUI* View() { return Find<CGalleryUI>("gallery_view"); }

    // Index 4 is the fifth tab. The wait ends when as many thumbnails are shown as there are
    // items, the broken one's placeholder included. The layout is then flushed, so TileRect is
    // valid for clicks.
    void OpenGallery() {
        ASSERT_TRUE(test::Click(Main(), QStringLiteral("opt_gallery")));
        ASSERT_EQ(Find<UiTabLayout>("tab_main")->CurSel(), 4);
        ASSERT_TRUE(PumpUntil([&] {
            return Main().GalleryPage().ThumbnailsShown() == Main().GalleryPage().Items().size();
        }));
        Main().Manager().FlushLayout(true);
    }

    // A linear search by path. A missing path adds a failure but returns 0, so the test goes on
    // against tile 0.
    size_t IndexOf(const std::string& path) {
        const auto& items = Main().GalleryPage().Items();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].path == path)
                return i;
        }
        ADD_FAILURE() << path << " is not in the gallery";
        return 0;
    }

    // Scrolls first so the tile's rectangle is on screen, then clicks its centre. With
    // ControlModifier the tile is added to the selection; without it the selection becomes that
    // tile alone.
    void ClickTile(size_t index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        View()->ScrollTo(index);
        QTest::mouseClick(View(), Qt::LeftButton, modifiers, View()->TileRect(index).center());
    }

    // Clears the field first, so the committed text replaces what was there rather than being
    // added to it.
    void Type(const char* name, const QString& text) {
        auto* edit = Find<UiEdit>(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->LineEdit()->clear();
        // Typed through an input method, as Chinese is.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(edit->LineEdit(), &commit);
    }

    std::string broken_, damagedNotes_, logo_;
    std::vector<std::string> opened_;
    std::vector<QString> asked_, told_, captions_;
    bool confirmAnswer_ = true;
    bool openAnswer_ = true;  // whether a program opens what the page hands on
};

TEST_F(GalleryScenario, ShowsEveryItemNewestFirstWithAPlaceholderForTheBrokenOne) {
    StartViewer(1);
    OpenGallery();
    const auto& items = Main().GalleryPage().Items();
    ASSERT_EQ(items.size(), 9u);
    ASSERT_EQ(View()->Count(), 9u);
    EXPECT_EQ(items[0].path, broken_);
    EXPECT_TRUE(View()->TileAt(0).thumbnail.isNull());
    EXPECT_TRUE(View()->TileAt(0).problem.contains(QStringLiteral("not a JPEG picture")));
    EXPECT_EQ(View()->TileAt(1).badge, QStringLiteral("00:01.5"));  // 24 frames at 16 fps
    for (size_t i = 1; i < 9; ++i) {
        EXPECT_FALSE(View()->TileAt(i).thumbnail.isNull())
            << i << " " << View()->TileAt(i).problem.toStdString();
    }
    // Tiles 0 to 3 come from day 2 and tiles 4 to 8 from day 1, so the heading changes between
    // tiles 3 and 4.
    EXPECT_EQ(View()->TileAt(0).dayHeading, View()->TileAt(3).dayHeading);
    EXPECT_NE(View()->TileAt(3).dayHeading, View()->TileAt(4).dayHeading);
    EXPECT_EQ(Find("lab_gallery_status")->Text(),
              QStringLiteral("9 items, 0 selected · 1 notes files are damaged (marked ⚠)"));
    EXPECT_TRUE(View()->TileAt(IndexOf(damagedNotes_)).notesDamaged);
    EXPECT_FALSE(View()->TileAt(IndexOf(damagedNotes_)).hasNote);
    EXPECT_EQ(Find("btn_gallery_report")->Text(), QStringLiteral("Export report"));
    // Thumbnails went to the cache given: one entry per picture that could be decoded.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "cache"), fs::directory_iterator()),
              8);
}

TEST_F(GalleryScenario, SelectsByMouseWritesNotesAndExportsAReportThatOpens) {
    StartViewer(0);
    OpenGallery();
    // Language 0: the status line for the tile with damaged notes is in Chinese.
    const size_t damaged = IndexOf(damagedNotes_);
    ClickTile(damaged);
    EXPECT_EQ(View()->Selection(), std::vector<size_t>{damaged});
    EXPECT_TRUE(Find("lab_gallery_status")->Text().contains(QStringLiteral("备注文件已损坏")));

    Type("edt_gallery_note", QStringLiteral("接头处有裂纹 crack at the joint"));
    Type("edt_gallery_location", QStringLiteral("3 号弯头"));
    ASSERT_TRUE(Find<UiCombo>("combo_gallery_status")->SelectItem(3));  // defect
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_note_save")));
    // Saving over damaged notes first moves the old file aside with ".damaged" added to its name,
    // and tells the user where it went.
    ASSERT_EQ(told_.size(), 1u);  // the damaged notes were kept aside, and the user is told
    EXPECT_TRUE(told_[0].contains(
        QString::fromStdString(gallery::SidecarPathFor(damagedNotes_) + ".damaged")));
    EXPECT_EQ(gallery::ReadSidecar(damagedNotes_).data.note, "接头处有裂纹 crack at the joint");
    EXPECT_EQ(gallery::ReadSidecar(damagedNotes_).data.status, gallery::ItemStatus::Defect);
    EXPECT_EQ(gallery::ReadSidecar(damagedNotes_).data.location, "3 号弯头");
    EXPECT_TRUE(View()->TileAt(damaged).hasNote);

    // The recording is the second newest item, so it is tile 1.
    const size_t recording = 1;
    ClickTile(recording, Qt::ControlModifier);
    const size_t bitmap = IndexOf(Pictures().string() + "/2026-05-02-09-0000000.bmp");
    ClickTile(bitmap, Qt::ControlModifier);
    EXPECT_EQ(View()->Selection().size(), 3u);

    told_.clear();
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_report")));
    // A report without a title is refused, with one message and no file.
    ASSERT_EQ(told_.size(), 1u);  // no title yet
    EXPECT_EQ(told_[0], QStringLiteral("请先填写报告标题。"));
    told_.clear();
    Type("edt_report_title", QStringLiteral("锅炉房检测"));
    Type("edt_report_place", QStringLiteral("ACME"));
    Type("edt_report_inspector", QStringLiteral("李伟"));
    Type("edt_report_number", QStringLiteral("R-7"));
    Type("edt_report_company", QStringLiteral("ACME 检测"));
    ASSERT_TRUE(Find<UiCombo>("combo_report_per_page")->SelectItem(1));  // 2 per page
    // A logo that is not a picture is refused at once; a picture is remembered.
    logo_ = (folder_ / "logo.png").string();
    test::WriteText(logo_, "not a picture");
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_report_logo")));
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_TRUE(told_[0].contains(QStringLiteral("not a picture"))) << told_[0].toStdString();
    told_.clear();
    QImage logo(200, 80, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(QString::fromStdString(logo_)));
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_report_logo")));
    EXPECT_TRUE(told_.empty());
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_report")));
    // The message after << is evaluated only when the check fails, that is when told_ is not
    // empty, so front() then has an element.
    EXPECT_TRUE(told_.empty()) << told_.front().toStdString();
    const gallery::ReportIdentity remembered =
        gallery::ReadReportIdentity((folder_ / "report.json").string());
    EXPECT_EQ(remembered.company, "ACME 检测");
    EXPECT_EQ(remembered.logoPath, logo_);
    const std::string pdf = (folder_ / "report.pdf").string();
    ASSERT_EQ(opened_, std::vector<std::string>{pdf});
    // pdfinfo and pdftotext are poppler tools run as child programs; the report checks need them
    // installed.
    const test::ProgramResult info = test::RunProgram({"pdfinfo", pdf});
    // Cover, the three items two to a page, the appendix.
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages:\\s+4\n"))) << info.out;
    const test::ProgramResult text = test::RunProgram({"pdftotext", pdf, "-"});
    EXPECT_NE(text.out.find("锅炉房检测"), std::string::npos);
    EXPECT_NE(text.out.find("接头处有裂纹 crack at the joint"), std::string::npos);
    for (const char* expected : {"R-7", "ACME 检测", "3 号弯头", "缺陷"})
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected;
    // Oldest first: the day-1 picture comes before the bitmap and the recording.
    EXPECT_LT(text.out.find("2026-05-01-10-00-00-000.jpg"),
              text.out.find("2026-05-02-09-0000000.bmp"));
    EXPECT_LT(text.out.find("2026-05-02-09-0000000.bmp"),
              text.out.find("2026-05-02 09-02_00_000.avi"));
}

TEST_F(GalleryScenario, AReportNoProgramOpensSaysWhereItWasSavedNotThatItFailed) {
    // Runs once per language. Resetting the session restarts the viewer, and removing report.pdf
    // keeps the second run from meeting an existing file, which the page refuses to replace.
    for (const int32_t language : {1, 0}) {
        SCOPED_TRACE(language);
        session_.reset();
        fs::remove(folder_ / "report.pdf");
        StartViewer(language);
        OpenGallery();
        // Set after the start, so the open hook reports failure for the report the page hands on.
        openAnswer_ = false;
        ClickTile(IndexOf(Pictures().string() + "/2026-05-01-10-01-00-000.jpg"));
        Type("edt_report_title", QStringLiteral("Drain survey"));
        told_.clear();
        captions_.clear();
        ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_report")));
        const std::string pdf = (folder_ / "report.pdf").string();
        ASSERT_TRUE(fs::exists(pdf));
        // One message, captioned from the same language's table: the path of the saved file put
        // into reportNotOpened.
        ASSERT_EQ(told_.size(), 1u) << told_[0].toStdString();
        const GalleryTexts& texts =
            GalleryTextsFor(language == 0 ? UiLanguage::Chinese : UiLanguage::English);
        EXPECT_EQ(captions_[0], QString::fromStdU16String(std::u16string(texts.caption)));
        EXPECT_EQ(told_[0], QString::fromStdU16String(std::u16string(texts.reportNotOpened))
                                .arg(QString::fromStdString(pdf)));
    }
}

TEST_F(GalleryScenario, OpensShowsInFolderAndDeletesToTheTrashAfterAsking) {
    StartViewer(1);
    OpenGallery();
    const size_t still = IndexOf(Pictures().string() + "/2026-05-02-09-01-00-000.jpg");
    View()->ScrollTo(still);
    // A double click hands the item's file to the open hook; the folder button then hands on the
    // pictures folder itself.
    QTest::mouseDClick(View(), Qt::LeftButton, Qt::NoModifier, View()->TileRect(still).center());
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], Pictures().string() + "/2026-05-02-09-01-00-000.jpg");
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_folder")));
    EXPECT_EQ(opened_.back(), Pictures().string());

    // No: nothing moves.
    ClickTile(0);
    confirmAnswer_ = false;
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_delete")));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(
        asked_[0],
        QStringLiteral(
            "Move the 1 selected items (with their marked versions and notes) to the trash?"));
    EXPECT_TRUE(fs::exists(broken_));

    // Yes: the picture and its notes go to the trash, the grid shrinks.
    gallery::Sidecar notes;
    notes.note = "unreadable";
    ASSERT_TRUE(gallery::WriteSidecar(broken_, notes).ok);
    ClickTile(0);
    confirmAnswer_ = true;
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_delete")));
    EXPECT_FALSE(fs::exists(broken_));
    EXPECT_FALSE(fs::exists(gallery::SidecarPathFor(broken_)));
    // The trash follows the freedesktop layout: the files under files/, each with a .trashinfo
    // record under info/.
    EXPECT_TRUE(fs::exists(folder_ / "Trash/files/2026-05-02-09-03-00-000.jpg"));
    EXPECT_TRUE(fs::exists(folder_ / "Trash/files/2026-05-02-09-03-00-000.jpg.orvx.json"));
    EXPECT_TRUE(fs::exists(folder_ / "Trash/info/2026-05-02-09-03-00-000.jpg.trashinfo"));
    // Nine tiles become eight once the item is gone.
    EXPECT_EQ(View()->Count(), 8u);
    EXPECT_TRUE(told_.empty());
}

// Drags the mouse on the canvas from one picture point to another through the middle.
void Drag(CAnnotateCanvasUI* canvas, QPointF from, QPointF to) {
    const QPoint start = canvas->ToControl(from).toPoint();
    const QPoint end = canvas->ToControl(to).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(canvas, (start + end) / 2);
    QTest::mouseMove(canvas, end);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, end);
}

bool ClickIn(WinDuiBase& window, const char* name) {
    return test::Click(window, QLatin1String(name));
}

// Waits until the annotator is shown with its picture and lays it out; nullptr when it does not
// open.
WinAnnotate* OpenedAnnotator() {
    // Open() is asked again on every pump, since the annotator is created inside the modal run. It
    // is ready when it is visible and has a canvas with a picture loaded.
    WinAnnotate* annotator = nullptr;
    if (!PumpUntil([&] {
            annotator = WinAnnotate::Open();
            return annotator != nullptr && annotator->Widget()->isVisible() &&
                   annotator->Canvas() != nullptr && !annotator->Canvas()->Picture().isNull();
        }))
        return nullptr;
    annotator->Manager().FlushLayout(true);
    return annotator;
}

// Clicking the mark button runs the annotator modally and returns only once it closes. The drive
// is therefore queued with singleShot(0) and runs inside that modal loop. Failures go into a
// string that is checked after the click returns.
TEST_F(GalleryScenario, MarksAPictureByMouseAndSavesItBesideTheUntouchedOriginal) {
    StartViewer(1);
    OpenGallery();
    const std::string still = Pictures().string() + "/2026-05-02-09-01-00-000.jpg";
    const std::string before = test::ReadText(still);
    ClickTile(IndexOf(still));

    bool drove = false;
    std::string failure;
    QTimer::singleShot(0, [&] {
        WinAnnotate* annotator = OpenedAnnotator();
        if (annotator == nullptr) {
            failure = "the annotator did not open";
            return;
        }
        CAnnotateCanvasUI* canvas = annotator->Canvas();
        // A red arrow, then a yellow circle, then a freehand line that is undone and redone.
        Drag(canvas, {200, 900}, {900, 900});
        ClickIn(*annotator, "opt_colour_1");
        ClickIn(*annotator, "opt_tool_ellipse");
        Drag(canvas, {1200, 150}, {1700, 650});
        ClickIn(*annotator, "opt_colour_3");
        ClickIn(*annotator, "opt_tool_free");
        Drag(canvas, {300, 200}, {700, 300});
        // Two undos take back the freehand line and the circle, leaving 1 mark; two redos bring
        // the count back to 3.
        ClickIn(*annotator, "btn_annotate_undo");
        ClickIn(*annotator, "btn_annotate_undo");
        if (canvas->Marks().Marks().size() != 1)
            failure = "marks after two undos: " + std::to_string(canvas->Marks().Marks().size());
        ClickIn(*annotator, "btn_annotate_redo");
        ClickIn(*annotator, "btn_annotate_redo");
        if (canvas->Marks().Marks().size() != 3)
            failure =
                "marks after undo and redo: " + std::to_string(canvas->Marks().Marks().size());
        auto* edit = annotator->Manager().Find<UiEdit>(QStringLiteral("edt_annotate_text"));
        edit->LineEdit()->setText(QStringLiteral("crack 裂纹"));
        ClickIn(*annotator, "opt_tool_text");
        // With the text tool a click places the label from the edit at that point, making a fourth
        // mark.
        const QPoint label = canvas->ToControl(QPointF(1000, 850)).toPoint();
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, label);
        if (canvas->Marks().Marks().size() != 4 ||
            canvas->Marks().Marks().back().text != QStringLiteral("crack 裂纹"))
            failure = "the text label was not placed";
        // Saving writes the marked copy and closes the annotator, which ends the modal run.
        ClickIn(*annotator, "btn_annotate_save");
        drove = true;
    });
    ASSERT_TRUE(
        test::Click(Main(), QStringLiteral("btn_gallery_mark")));  // returns after the modal run
    ASSERT_TRUE(drove) << failure;
    EXPECT_EQ(failure, "");

    // The marked copy is the original's name with "-marked" before the extension, in the same
    // folder.
    const std::string marked = Pictures().string() + "/2026-05-02-09-01-00-000-marked.jpg";
    ASSERT_TRUE(fs::exists(marked));
    EXPECT_EQ(test::ReadText(still), before);  // the original, byte for byte
    std::string error;
    const QImage original = gallery::DecodeJpegScaled(before, QSize(), &error);
    const QImage picture = gallery::DecodeJpegScaled(test::ReadText(marked), QSize(), &error);
    ASSERT_EQ(picture.size(), QSize(1920, 1080));
    // A tolerance of 60 per channel allows for JPEG compression of the marked copy.
    const auto near = [](QRgb pixel, QColor colour) {
        return std::abs(qRed(pixel) - colour.red()) < 60 &&
               std::abs(qGreen(pixel) - colour.green()) < 60 &&
               std::abs(qBlue(pixel) - colour.blue()) < 60;
    };
    // Mouse positions are whole control pixels: look a few picture pixels around the line.
    const auto markedNear = [&](int x, int y, QColor colour) {
        for (int dy = -6; dy <= 6; ++dy) {
            if (near(picture.pixel(x, y + dy), colour))
                return true;
        }
        return false;
    };
    // The arrow from (200,900) to (900,900) has its middle at (550,900). The ellipse drawn over
    // (1200,150) to (1700,650) has its top centre at (1450,150). The freehand line's middle is
    // (500,250).
    EXPECT_TRUE(markedNear(550, 900, gallery::MarkColours()[0]));   // the arrow's shaft
    EXPECT_TRUE(markedNear(1450, 150, gallery::MarkColours()[1]));  // the top of the circle
    EXPECT_TRUE(markedNear(500, 250, gallery::MarkColours()[3]));   // the freehand line, redone
    // The label's dark band, and far from every mark the original's colours.
    EXPECT_LT(qGray(picture.pixel(1010, 870)), qGray(original.pixel(1010, 870)));
    EXPECT_TRUE(near(picture.pixel(100, 500), QColor(original.pixel(100, 500))));

    const gallery::SidecarRead notes = gallery::ReadSidecar(still);
    ASSERT_EQ(notes.state, gallery::SidecarState::Read);
    EXPECT_EQ(notes.data.markedFile, "2026-05-02-09-01-00-000-marked.jpg");
    // The notes name the marked file and keep the SHA-256 of the untouched original.
    EXPECT_EQ(notes.data.originalSha256, gallery::Sha256Hex(before));
    // The gallery shows the picture once, with its marked version.
    const size_t index = IndexOf(still);
    EXPECT_TRUE(View()->TileAt(index).marked);
    EXPECT_EQ(View()->Selection(), std::vector<size_t>{index});
    EXPECT_EQ(Main().GalleryPage().Items().size(), 9u);

    // Its tile shows the marks: the thumbnail is nearer the marked picture than the original.
    ASSERT_TRUE(PumpUntil([&] { return !View()->TileAt(index).thumbnail.isNull(); }));
    const QImage thumbnail = View()->TileAt(index).thumbnail.convertToFormat(QImage::Format_RGB32);
    const auto distance = [&](const QImage& full) {
        const QImage scaled =
            full.scaled(thumbnail.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        int64_t sum = 0;
        for (int y = 0; y < thumbnail.height(); ++y) {
            for (int x = 0; x < thumbnail.width(); ++x)
                sum += std::abs(qGray(thumbnail.pixel(x, y)) - qGray(scaled.pixel(x, y)));
        }
        return sum;
    };
    EXPECT_LT(distance(picture), distance(original));
}

// Answers every message box the annotator shows (it has no hooks in the main window) and keeps
// what they said.
struct MessageBoxWatcher {
    std::vector<QString> texts;
    QTimer timer;
    MessageBoxWatcher() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (box != nullptr && box->isVisible()) {
                    texts.push_back(box->text());
                    box->accept();
                }
            }
        });
        timer.start(20);
    }
};

// The annotator's measuring, by its controls: lines refused with their reason, a reference of
// known length, lines measured by it, undo and redo, and the lengths on the marked picture, in
// the notes and in the report with the caveat.
TEST_F(GalleryScenario, MeasuresByAReferenceOfKnownLengthIntoThePictureNotesAndReport) {
    StartViewer(1);
    OpenGallery();
    const std::string still = Pictures().string() + "/2026-05-02-09-01-00-000.jpg";
    ClickTile(IndexOf(still));
    const AnnotatorTexts& texts = AnnotatorTextsFor(UiLanguage::English);

    MessageBoxWatcher boxes;
    std::string failure;
    const auto expectMarks = [&](size_t count, const char* after) {
        const size_t shown = WinAnnotate::Open()->Canvas()->Marks().Marks().size();
        if (shown != count && failure.empty())
            failure = std::string("marks after ") + after + ": " + std::to_string(shown);
    };
    QTimer::singleShot(0, [&] {
        WinAnnotate* annotator = OpenedAnnotator();
        if (annotator == nullptr) {
            failure = "the annotator did not open";
            return;
        }
        CAnnotateCanvasUI* canvas = annotator->Canvas();
        auto* length = annotator->Manager().Find<UiEdit>(QStringLiteral("edt_annotate_length"));
        UiControl* caveat = test::Control(*annotator, QStringLiteral("lab_annotate_caveat"));
        if (length == nullptr || caveat == nullptr || caveat->Text() != ToQString(texts.caveat)) {
            failure = "no length edit or caveat";
            return;
        }
        // Refused: a line before any reference, a reference without a length, and one without
        // a line (a click).
        ClickIn(*annotator, "opt_tool_measure");
        // Trace of the refusals: a measure before any reference gives referenceFirst, a reference
        // with an empty length gives lengthMissing, "12 feet" gives lengthNoUnit, and a click with
        // "50 mm" gives referenceNoLine. No mark is left.
        Drag(canvas, {1200, 300}, {1200, 780});
        ClickIn(*annotator, "opt_tool_reference");
        Drag(canvas, {1000, 160}, {1800, 160});
        length->LineEdit()->setText(QStringLiteral("12 feet"));
        Drag(canvas, {1000, 160}, {1800, 160});
        length->LineEdit()->setText(QStringLiteral("50 mm"));
        const QPoint click = canvas->ToControl(QPointF(600, 600)).toPoint();
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, click);
        expectMarks(0, "refused lines");
        // 800 pixels are 50 mm; a line of 480 pixels measures 30 mm, one of 400 pixels 25 mm.
        Drag(canvas, {1000, 160}, {1800, 160});
        ClickIn(*annotator, "opt_colour_1");
        ClickIn(*annotator, "opt_tool_measure");
        // The vertical line is 480 pixels; the horizontal one from (300,300) to (700,300) is 400.
        Drag(canvas, {1200, 300}, {1200, 780});
        Drag(canvas, {300, 300}, {700, 300});
        expectMarks(3, "a reference and two lines");
        // Two undos take back both lines; one redo brings back the vertical 30 mm line. What is
        // saved is the reference and that line.
        ClickIn(*annotator, "btn_annotate_undo");
        ClickIn(*annotator, "btn_annotate_undo");
        expectMarks(1, "two undos");
        ClickIn(*annotator, "btn_annotate_redo");
        expectMarks(2, "a redo");
        ClickIn(*annotator, "btn_annotate_save");
    });
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_mark")));
    EXPECT_EQ(failure, "");
    const QString typed = QStringLiteral("12 feet");
    EXPECT_EQ(boxes.texts,
              (std::vector<QString>{ToQString(texts.referenceFirst), ToQString(texts.lengthMissing),
                                    ToQString(texts.lengthNoUnit).arg(typed),
                                    ToQString(texts.referenceNoLine)}));

    // The notes list the reference and the line that was redone, in millimetres.
    const gallery::SidecarRead notes = gallery::ReadSidecar(still);
    ASSERT_EQ(notes.state, gallery::SidecarState::Read) << notes.error;
    ASSERT_EQ(notes.data.measurements.size(), 2u);
    EXPECT_TRUE(notes.data.measurements[0].reference);
    EXPECT_EQ(notes.data.measurements[0].length, 50);
    EXPECT_EQ(notes.data.measurements[1].unit, "mm");
    // Mouse positions are whole control pixels, two picture pixels apart.
    EXPECT_NEAR(notes.data.measurements[1].length, 30, 0.5);

    // The marked picture carries each length on a dark band beside its line.
    std::string error;
    const std::string marked = Pictures().string() + "/2026-05-02-09-01-00-000-marked.jpg";
    const QImage picture = gallery::DecodeJpegScaled(test::ReadText(marked), QSize(), &error);
    const QImage original = gallery::DecodeJpegScaled(test::ReadText(still), QSize(), &error);
    ASSERT_EQ(picture.size(), QSize(1920, 1080)) << error;
    // Counts pixels at least 40 grey levels darker than the original; a band is seen when more
    // than a third of the area is darker.
    const auto darkBand = [&](QRect area) {
        int darker = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                darker += qGray(picture.pixel(x, y)) + 40 < qGray(original.pixel(x, y));
        }
        return darker > area.width() * area.height() / 3;
    };
    // The reference's middle is (1400,160) and the measured line's middle (1200,540). The undone
    // line's middle, (500,300), has no band.
    EXPECT_TRUE(darkBand(QRect(1360, 100, 80, 30)));  // above the reference's middle
    EXPECT_TRUE(darkBand(QRect(1240, 525, 60, 30)));  // right of the measured line's middle
    EXPECT_FALSE(darkBand(QRect(440, 250, 80, 30)));  // the undone line has none

    // The report of the picture lists the lengths and says where they hold.
    ClickTile(IndexOf(still));
    Type("edt_report_title", QStringLiteral("Weld gap"));
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_report")));
    EXPECT_TRUE(told_.empty()) << told_.front().toStdString();
    const test::ProgramResult text =
        test::RunProgram({"pdftotext", (folder_ / "report.pdf").string(), "-"});
    // The redone line may come out at 29.x or 30.x mm, since the mouse rounds to control pixels.
    EXPECT_TRUE(
        std::regex_search(text.out, std::regex("Reference 50\\.0 mm · (29\\.|30\\.)\\d mm")))
        << text.out;
    EXPECT_NE(text.out.find("Measured lengths hold only for objects in the same plane as the "
                            "reference, seen head-on."),
              std::string::npos)
        << text.out;
}

// The renamed file has 160 frames at 16 pictures a second, that is 10 s, so its caption is ended -
// 10 in local time. The recorder's file shows the 09:02:00 of its name, not its modified time.
TEST_F(GalleryScenario, ARecordingIsShownAtTheTimeItStarted) {
    // Renamed: ten seconds at 16 pictures a second, ended at the file's time.
    const int64_t ended = 1'777'716'000 + 600;
    const std::string renamed = test::WriteRecording(Videos().string(), "drain.avi", 320, 240, 160);
    test::SetModifiedTime(renamed, ended);
    StartViewer(1);
    OpenGallery();
    // Written by the recorder at 09:02:00 local time, the file's time is when it ended.
    const size_t recording = IndexOf(Videos().string() + "/2026-05-02 09-02_00_000.avi");
    EXPECT_EQ(View()->TileAt(recording).caption, QStringLiteral("09:02:00"));
    EXPECT_EQ(View()->TileAt(recording).day, 20260502);
    EXPECT_EQ(View()->TileAt(IndexOf(renamed)).caption,
              QDateTime::fromSecsSinceEpoch(ended - 10).toString(QStringLiteral("HH:mm:ss")));
}

// The whole round: a USB camera's snapshot and recording, one picture marked, notes, and the
// report of both, all through the window.
TEST_F(GalleryScenario, PicturesAndARecordingFromTheCameraEndInAReport) {
    // A fake USB camera is added before the start, so the viewer takes it as its source; three
    // frames shown mean the picture is running.
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    StartViewer(1);
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::Usb; }));
    ASSERT_TRUE(PumpUntil([&] { return Main().Display().FramesShown() >= 3; }));

    // The snapshot is counted as one more .bmp. The recording runs until the writer has at least
    // 10 frames, then is stopped and waited out.
    const size_t bitmapsBefore = test::FilesIn(Pictures(), ".bmp").size();
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("opt_picture")));
    ASSERT_TRUE(
        PumpUntil([&] { return test::FilesIn(Pictures(), ".bmp").size() == bitmapsBefore + 1; }));
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("opt_video")));
    Application& application = Application::Instance();
    ASSERT_TRUE(PumpUntil([&] { return application.usbRecordWriter.FramesWritten() >= 10; }));
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("opt_video")));
    ASSERT_TRUE(PumpUntil([&] { return !application.usbRecording.load(); }));

    OpenGallery();
    // The nine items made in SetUp plus the snapshot and the recording.
    ASSERT_EQ(Main().GalleryPage().Items().size(), 11u);
    // Newest first: the recording, then the snapshot.
    const std::string recording = Main().GalleryPage().Items()[0].path;
    const std::string snapshot = Main().GalleryPage().Items()[1].path;
    ASSERT_TRUE(recording.ends_with(".avi")) << recording;
    ASSERT_TRUE(snapshot.ends_with(".bmp")) << snapshot;
    EXPECT_FALSE(View()->TileAt(0).thumbnail.isNull()) << View()->TileAt(0).problem.toStdString();
    EXPECT_FALSE(View()->TileAt(1).thumbnail.isNull()) << View()->TileAt(1).problem.toStdString();

    // Tile 1 is the snapshot; one line is drawn across it from 20%/80% to the centre, in picture
    // coordinates.
    ClickTile(1);
    QTimer::singleShot(0, [&] {
        WinAnnotate* annotator = OpenedAnnotator();
        if (annotator == nullptr)
            return;
        const QSize size = annotator->Canvas()->Picture().size();
        Drag(annotator->Canvas(), {size.width() * 0.2, size.height() * 0.8},
             {size.width() * 0.5, size.height() * 0.5});
        ClickIn(*annotator, "btn_annotate_save");
    });
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_mark")));
    ASSERT_TRUE(fs::exists(gallery::MarkedPathFor(snapshot)));

    Type("edt_gallery_note", QStringLiteral("Elbow, 2 m from the inlet 弯头"));
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_note_save")));
    // Ctrl adds the recording, so the report covers both items.
    ClickTile(0, Qt::ControlModifier);
    ASSERT_EQ(View()->Selection().size(), 2u);
    Type("edt_report_title", QStringLiteral("Drain survey"));
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_report")));
    EXPECT_TRUE(told_.empty()) << told_.front().toStdString();
    const std::string pdf = (folder_ / "report.pdf").string();
    ASSERT_EQ(opened_, std::vector<std::string>{pdf});
    const test::ProgramResult text = test::RunProgram({"pdftotext", pdf, "-"});
    EXPECT_NE(text.out.find("Drain survey"), std::string::npos);
    EXPECT_NE(text.out.find("Elbow, 2 m from the inlet 弯头"), std::string::npos);
    EXPECT_NE(text.out.find("marked version shown"), std::string::npos);
    // The report carries the SHA-256 of the snapshot as saved, not of its marked copy.
    EXPECT_NE(text.out.find(gallery::Sha256Hex(test::ReadText(snapshot))), std::string::npos);
    // The camera that took both, at the size its graph ran with.
    for (const std::string& item : {snapshot, recording}) {
        const gallery::SidecarRead notes = gallery::ReadSidecar(item);
        EXPECT_EQ(notes.data.camera, "ORVX Fake Camera") << item;
        EXPECT_GT(notes.data.cameraWidth, 0) << item;
    }
    const gallery::Sidecar shot = gallery::ReadSidecar(snapshot).data;
    EXPECT_NE(text.out.find(QStringLiteral("ORVX Fake Camera (%1 × %2)")
                                .arg(shot.cameraWidth)
                                .arg(shot.cameraHeight)
                                .toStdString()),
              std::string::npos)
        << text.out;
    const test::ProgramResult images = test::RunProgram({"pdfimages", "-list", pdf});
    // Heading lines, then the two items' thumbnails on the contact sheet and their pictures.
    EXPECT_EQ(test::Lines(images.out).size(), 2u + 4u) << images.out;
}

// A WiFi camera's snapshot and recording, taken through the window, carry the camera's name and
// the resolution it ran at into their notes and the report; an item from before says so.
TEST_F(GalleryScenario, AWifiCamerasNameAndResolutionGoFromItsPicturesIntoTheReport) {
    // The simulator reports this device name, Chinese included, and 1280x720 as its current
    // resolution; port 0 lets it choose one.
    camsim::SimulatorOptions options;
    options.deviceName = "Borescope W1 内窥镜";
    options.current = "1280x720";
    auto simulator = test::StartSimulator(0, options);
    StartViewer(1, simulator->Url());
    ASSERT_TRUE(PicturesArrive());

    const size_t stillsBefore = test::FilesIn(Pictures(), ".jpg").size();
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("opt_picture")));
    // Waits both for the new still to appear and for the window to have no snapshot pending.
    ASSERT_TRUE(PumpUntil([&] {
        return test::FilesIn(Pictures(), ".jpg").size() == stillsBefore + 1 &&
               !Main().camera.wifi.IsSnapshotPending();
    }));
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("opt_video")));
    ASSERT_TRUE(PicturesArrive(5));
    // Read while recording, since recordPath names the file that the recording being made is
    // written to.
    const std::string recording = WideToAnsi(Main().recordPath);
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("opt_video")));
    ASSERT_FALSE(Main().camera.wifi.IsRecording());

    OpenGallery();
    // The recording ended last, so it is item 0 and the snapshot item 1.
    const std::string snapshot = Main().GalleryPage().Items()[1].path;
    ASSERT_EQ(Main().GalleryPage().Items()[0].path, recording);
    for (const std::string& item : {snapshot, recording}) {
        SCOPED_TRACE(item);
        const gallery::SidecarRead notes = gallery::ReadSidecar(item);
        ASSERT_EQ(notes.state, gallery::SidecarState::Read) << notes.error;
        EXPECT_EQ(notes.data.camera, options.deviceName);
        EXPECT_EQ(notes.data.cameraWidth, 1280);
        EXPECT_EQ(notes.data.cameraHeight, 720);
    }
    // Both items and one taken before, which has no camera in its notes.
    const std::string old = Pictures().string() + "/2026-05-01-10-01-00-000.jpg";
    ClickTile(0);
    ClickTile(1, Qt::ControlModifier);
    ClickTile(IndexOf(old), Qt::ControlModifier);
    ASSERT_EQ(View()->Selection().size(), 3u);
    Type("edt_report_title", QStringLiteral("Turbine blades"));
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_report")));
    EXPECT_TRUE(told_.empty()) << told_.front().toStdString();
    const test::ProgramResult text =
        test::RunProgram({"pdftotext", (folder_ / "report.pdf").string(), "-"});
    // Counts every place the name and resolution appear, searching again from one character past
    // each match.
    const std::string camera = options.deviceName + " (1280 × 720)";
    size_t count = 0;
    for (size_t at = text.out.find(camera); at != std::string::npos;
         at = text.out.find(camera, at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << text.out;  // the cover, and each item's page
}

// The save dialog asks before it hands over the name of a file that exists; a name the page
// then adds ".pdf" to is another file, which nobody was asked about, so it is kept.
TEST_F(GalleryScenario, AReportReplacesOnlyTheFileTheDialogAskedAbout) {
    // report.pdf exists already, and the dialog hook returns "report" with no extension. The page
    // adds ".pdf", meets a file nobody was asked about, tells the user and writes and opens
    // nothing.
    StartViewer(1);
    OpenGallery();
    ClickTile(IndexOf(Pictures().string() + "/2026-05-02-09-01-00-000.jpg"));
    Type("edt_report_title", QStringLiteral("Drain survey"));
    const std::string pdf = (folder_ / "report.pdf").string();
    test::WriteText(pdf, "last week's report");
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_report")));
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_TRUE(told_[0].contains(QString::fromStdString(pdf + " already exists")))
        << told_[0].toStdString();
    EXPECT_EQ(test::ReadText(pdf), "last week's report");
    EXPECT_TRUE(opened_.empty());

    told_.clear();
    // Now the dialog hands over report.pdf itself, as if the user had agreed to replace it. The
    // page overwrites it, and the file then starts with the PDF header.
    Main().GalleryPage().CurrentHooks().chooseReportPath =
        [&pdf](const QString&, const QString&) -> std::optional<QString> {
        return QString::fromStdString(pdf);
    };
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_report")));
    EXPECT_TRUE(told_.empty()) << told_.front().toStdString();
    ASSERT_EQ(opened_, std::vector<std::string>{pdf});
    EXPECT_EQ(test::ReadText(pdf).substr(0, 5), "%PDF-");
}

// Skipped unless the variable names a folder. For each language it selects tiles 2 and 4, types a
// title and grabs the window. It then grabs the annotator with marks, a 25 mm reference and a
// measured line.
TEST_F(GalleryScenario, Screenshots) {
    const QString out = qEnvironmentVariable("ORVX_GALLERY_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "ORVX_GALLERY_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(out));
    for (const int32_t language : {0, 1}) {
        StartViewer(language);
        OpenGallery();
        // Tile 2 is the day-2 JPEG and tile 4 the newest day-1 still.
        ClickTile(2);
        ClickTile(4, Qt::ControlModifier);
        Type("edt_report_title",
             language == 0 ? QStringLiteral("锅炉房检测") : QStringLiteral("Boiler room"));
        QApplication::processEvents();
        const QString name =
            language == 0 ? QStringLiteral("gallery-zh.png") : QStringLiteral("gallery-en.png");
        EXPECT_TRUE(Main().Widget()->grab().save(QDir(out).filePath(name), "PNG"));
        // The annotator over the picture selected last, with two marks.
        ClickTile(4);
        bool shot = false;
        QTimer::singleShot(0, [&] {
            WinAnnotate* annotator = OpenedAnnotator();
            if (annotator == nullptr)
                return;
            Drag(annotator->Canvas(), {200, 600}, {560, 420});
            ClickIn(*annotator, "opt_colour_1");
            ClickIn(*annotator, "opt_tool_ellipse");
            Drag(annotator->Canvas(), {420, 250}, {900, 560});
            // A reference of known length and a line measured by it.
            ClickIn(*annotator, "opt_colour_4");
            ClickIn(*annotator, "opt_tool_reference");
            annotator->Manager()
                .Find<UiEdit>(QStringLiteral("edt_annotate_length"))
                ->LineEdit()
                ->setText(QStringLiteral("25 mm"));
            Drag(annotator->Canvas(), {700, 660}, {1100, 660});
            ClickIn(*annotator, "opt_colour_2");
            ClickIn(*annotator, "opt_tool_measure");
            Drag(annotator->Canvas(), {1050, 120}, {1050, 420});
            annotator->Manager().FlushLayout(true);
            shot = annotator->Widget()->grab().save(
                QDir(out).filePath(language == 0 ? QStringLiteral("annotator-zh.png")
                                                 : QStringLiteral("annotator-en.png")),
                "PNG");
            // Cancel closes without saving, so no marked copy changes what the next language's run
            // shows.
            ClickIn(*annotator, "btn_annotate_cancel");
        });
        ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_mark")));
        EXPECT_TRUE(shot);
        // Ends the session so the next language starts a fresh viewer.
        session_.reset();
    }
}

}  // namespace
}  // namespace orvx
