// The picture controls panel on an emulated camera: rows by group, automatic partners freeing
// their manual controls through the camera's events, a refusal with its cause and the camera's
// value shown again, Defaults, values remembered, the panel closing when the camera is pulled.
// With ORVX_PAGES_SCREENSHOT_DIR set it also saves the panel in both languages:
//
//   ORVX_PAGES_SCREENSHOT_DIR=docs/screenshots
//   build/tests/v4l2cam/orvx_test_v4l2cam_panel --gtest_filter='*Screenshot*'
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "capture/usb/usb_controls.h"
#include "capture/usb/usb_controls_file.h"
#include "tests/v4l2cam/v4l2cam_test_support.h"
#include "ui/pages/win_camera_controls.h"

namespace orvx {
namespace {

using namespace orvx::testing;

// Tests the picture controls panel against the emulated hd1080 camera. The panel
// (WinCameraControls) changes the camera's values, and a separate UsbControls handle reads and
// writes those values behind the panel's back. LanguageSetting supplies the language (1 gives
// English, 0 gives Chinese, going by the expected texts) and never saves. RememberedControls keeps
// its JSON file in a temp folder. Rows are found by object name ("ctl_", "val_" and "grp_" plus a
// name), driven the way a user would drive them, and checked against the camera. TearDown destroys
// the panel and puts every control back to its default, because the camera is shared with the rest
// of the program.
class LanguageSetting : public SettingsStore {
public:
    explicit LanguageSetting(int32_t language) { values_.language = language; }
    SettingsValues Settings() const override { return values_; }
    void SetSettings(const SettingsValues& values) override { values_ = values; }
    bool SaveSettings() override { return false; }

private:
    SettingsValues values_;
};

class ControlsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Emulator::Get().present())
            GTEST_SKIP() << "the emulated cameras (liborvx_v4l2cam.so) are not preloaded";
        std::string error;
        camera = UsbControls::Open(kNodeOf[kHd1080], &error);
        ASSERT_NE(camera, nullptr) << error;
    }
    // The panel is destroyed first, then every control goes back to its default, so the next test
    // starts from the camera's defaults.
    void TearDown() override {
        panel.reset();
        ResetControls(kNodeOf[kHd1080]);
    }
    // Each call replaces both the settings and the panel. processEvents lets work the panel queued
    // while opening run before the test checks anything.
    void Open(int32_t language = 1) {
        settings = std::make_unique<LanguageSetting>(language);
        panel = std::make_unique<WinCameraControls>(*settings, remembered);
        ASSERT_TRUE(panel->Open(nullptr, kNodeOf[kHd1080], "HD USB Camera"));
        QApplication::processEvents();
    }
    template <typename T>
    T* Row(const char* name) {
        T* widget = panel->Widget()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Reads the camera itself through the separate handle, not the panel's widget.
    int64_t Value(uint32_t id) {
        int64_t value = 0;
        EXPECT_TRUE(camera->Get(id, &value));
        return value;
    }
    // Chooses the entry called text in the list, as a click on it does.
    void Choose(QComboBox* list, const QString& text) {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        // In Qt, setCurrentIndex alone does not emit activated, which is the signal a user's click
        // sends. It is emitted here so the panel reacts as it would to a click.
        emit list->activated(index);
    }

    TempFolder folder;
    RememberedControls remembered{folder.path() + "/camera_controls.json"};
    std::unique_ptr<LanguageSetting> settings;
    std::unique_ptr<WinCameraControls> panel;
    std::unique_ptr<UsbControls> camera;
};

TEST_F(ControlsPanel, ShowsTheControlsByGroupWithTheirKindsAndFlags) {
    Open();
    EXPECT_EQ(Row<QLabel>("grp_user_controls")->text(), "User Controls");
    EXPECT_EQ(Row<QLabel>("grp_camera_controls")->text(), "Camera Controls");
    QSlider* brightness = Row<QSlider>("ctl_brightness");
    EXPECT_EQ(brightness->minimum(), -64);
    EXPECT_EQ(brightness->maximum(), 64);
    EXPECT_EQ(brightness->value(), 0);
    EXPECT_TRUE(brightness->isEnabled());
    EXPECT_EQ(Row<QLabel>("val_brightness")->text(), "0");
    EXPECT_TRUE(Row<QCheckBox>("ctl_white_balance_automatic")->isChecked());
    QComboBox* exposure = Row<QComboBox>("ctl_auto_exposure");
    ASSERT_EQ(exposure->count(), 2);  // the camera names two of its four entries
    EXPECT_EQ(exposure->currentText(), "Aperture Priority Mode");
    // Both manual controls stay disabled while their automatic partners are on.
    EXPECT_FALSE(Row<QSlider>("ctl_exposure_time_absolute")->isEnabled());
    EXPECT_FALSE(Row<QSlider>("ctl_white_balance_temperature")->isEnabled());
}

TEST_F(ControlsPanel, AManualControlIsFreedTheMomentItsAutomaticPartnerIsSwitchedOff) {
    Open();
    Choose(Row<QComboBox>("ctl_auto_exposure"), "Manual Mode");
    // Choosing Manual Mode writes the control to the camera at once, with no separate apply step.
    EXPECT_EQ(Value(V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
    QSlider* exposureTime = Row<QSlider>("ctl_exposure_time_absolute");
    EXPECT_TRUE(exposureTime->isEnabled());
    exposureTime->setValue(300);
    EXPECT_EQ(Value(V4L2_CID_EXPOSURE_ABSOLUTE), 300);

    Row<QCheckBox>("ctl_white_balance_automatic")->setChecked(false);
    EXPECT_TRUE(Row<QSlider>("ctl_white_balance_temperature")->isEnabled());
    Row<QCheckBox>("ctl_white_balance_automatic")->setChecked(true);
    EXPECT_FALSE(Row<QSlider>("ctl_white_balance_temperature")->isEnabled());

    // A change from another program shows too.
    ASSERT_EQ(camera->Set(V4L2_CID_BRIGHTNESS, -20).error, 0);
    // The other program's change reaches the panel through the camera's events. qWaitFor keeps the
    // event loop running while it waits for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Row<QSlider>("ctl_brightness")->value() == -20; }));
    EXPECT_EQ(Row<QLabel>("val_brightness")->text(), "-20");
}

TEST_F(ControlsPanel, ARefusedValueShowsTheCauseAndTheCamerasValueAgain) {
    struct Case {
        int32_t language;
        const char* status;
    };
    const Case cases[] = {
        {1,
         "Zoom, Absolute = 5: the camera refused it (Input/output error). The control shows the "
         "camera's value again."},
        {0, "变焦 = 5：摄像头拒绝了这个值（Input/output error）。显示的是摄像头的当前值。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Open(c.language);
        QSlider* zoom = Row<QSlider>("ctl_zoom_absolute");
        // The emulator refuses zoom 5 with EIO. The panel then puts the slider and its label back
        // to the camera's value, 0.
        zoom->setValue(5);
        EXPECT_EQ(zoom->value(), 0);
        EXPECT_EQ(Row<QLabel>("val_zoom_absolute")->text(), "0");
        EXPECT_EQ(panel->StatusText(), QString::fromUtf8(c.status));
        // The next change that works clears the line.
        QSlider* contrast = Row<QSlider>("ctl_contrast");
        // Contrast one step up is a change the camera accepts.
        contrast->setValue(contrast->value() + 1);
        EXPECT_EQ(panel->StatusText(), QString());
        // Each pass closes its panel, so the next language opens a fresh one.
        panel->Close();
    }
}

TEST_F(ControlsPanel, ChangesAreRememberedAndDefaultsForgetsThem) {
    Open();
    Row<QSlider>("ctl_brightness")->setValue(12);
    // In V4L2's power line frequency menu, "60 Hz" is value 2 and "50 Hz" is value 1, which is why
    // the file below holds 2.
    Choose(Row<QComboBox>("ctl_power_line_frequency"), "60 Hz");
    panel->Close();  // writes what is pending
    // The remembered file keys each camera by its identity key and stores only the controls
    // changed from their defaults.
    const UsbCameraIdentity identity = IdentifyUsbCamera(kNodeOf[kHd1080]);
    ControlsFileRead read = ReadControlsFile(remembered.file());
    ASSERT_EQ(read.state, ControlsFileState::Read) << read.problem;
    ASSERT_EQ(read.cameras.count(identity.key), 1u);
    EXPECT_EQ(read.cameras[identity.key].name, "HD USB Camera");
    EXPECT_EQ(read.cameras[identity.key].controls,
              (std::map<std::string, int64_t>{{"brightness", 12}, {"power_line_frequency", 2}}));

    // Reopening applies the remembered brightness of 12 before anything else is changed.
    Open();
    EXPECT_EQ(Row<QSlider>("ctl_brightness")->value(), 12);
    Choose(Row<QComboBox>("ctl_auto_exposure"), "Manual Mode");
    Row<QSlider>("ctl_exposure_time_absolute")->setValue(300);
    ASSERT_EQ(Value(V4L2_CID_EXPOSURE_ABSOLUTE), 300);
    // Defaults puts the controls back to their defaults and also removes this camera's entry from
    // the remembered file, as checked at the end.
    panel->Defaults();
    EXPECT_EQ(panel->StatusText(), QString());
    EXPECT_EQ(Value(V4L2_CID_BRIGHTNESS), 0);
    // The exposure time is set back before the automatic exposure takes over again.
    EXPECT_EQ(Value(V4L2_CID_EXPOSURE_ABSOLUTE), 157);
    // Exposure is back to its default, value 3, the Aperture Priority Mode seen on first opening.
    EXPECT_EQ(Value(V4L2_CID_EXPOSURE_AUTO), 3);
    EXPECT_FALSE(Row<QSlider>("ctl_exposure_time_absolute")->isEnabled());
    EXPECT_EQ(Value(V4L2_CID_POWER_LINE_FREQUENCY), 1);
    EXPECT_EQ(Row<QSlider>("ctl_brightness")->value(), 0);
    EXPECT_EQ(Row<QComboBox>("ctl_power_line_frequency")->currentText(), "50 Hz");
    read = ReadControlsFile(remembered.file());
    EXPECT_EQ(read.cameras.count(identity.key), 0u);
}

TEST_F(ControlsPanel, ClosesWhenTheCameraIsPulled) {
    Open();
    // The panel must notice the unplug on its own, without any call from the test, within five
    // seconds.
    ASSERT_EQ(Emulator::Get().play(kNodeOf[kHd1080], "unplug"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->IsOpen(); }, 5000));
    ASSERT_EQ(Emulator::Get().play(kNodeOf[kHd1080], "replug"), 0);
    std::string error;
    // After the replug, the fixture's camera handle is opened again on the node.
    camera = UsbControls::Open(kNodeOf[kHd1080], &error);
    ASSERT_NE(camera, nullptr) << error;
}

TEST_F(ControlsPanel, ScreenshotsInBothLanguages) {
    // Screenshots are written only when a folder is named, so ordinary runs skip this test.
    const QString screenshots = qEnvironmentVariable("ORVX_PAGES_SCREENSHOT_DIR");
    if (screenshots.isEmpty())
        GTEST_SKIP() << "ORVX_PAGES_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(screenshots));
    for (const int32_t language : {0, 1}) {
        Open(language);
        // Picks the first entry of the exposure list, so the shot shows the panel after that
        // choice.
        Choose(Row<QComboBox>("ctl_auto_exposure"),
               Row<QComboBox>("ctl_auto_exposure")->itemText(0));
        Row<QSlider>("ctl_zoom_absolute")->setValue(4);  // refused: the status line shows
        QApplication::processEvents();
        // Language 0 is saved as the Chinese shot and 1 as the English shot.
        const QString name = language == 0 ? "controls-zh.png" : "controls-en.png";
        EXPECT_TRUE(panel->Widget()->grab().save(QDir(screenshots).filePath(name), "PNG"));
        // Defaults, then Close, so the second language starts from the camera's defaults and
        // nothing remembered.
        panel->Defaults();
        panel->Close();
    }
}

}  // namespace
}  // namespace orvx
