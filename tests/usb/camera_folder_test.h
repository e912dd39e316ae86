// The fixture of the tests that take pictures and recordings from fake cameras: the settings
// send pictures to a fresh folder's "pictures" subfolder and recordings to the folder itself,
// and no snapshot is pending.
#pragma once

#include "app/core/application.h"
#include "base/text.h"
#include "capture/usb/sample_grabber_callback.h"
#include "tests/usb/usb_test_support.h"

namespace orvx::testing {

class CameraFolderTest : public FakeCameraTest {
protected:
    void SetUp() override {
        FakeCameraTest::SetUp();
        SettingsValues settings = Application::Instance().Settings();
        settings.pictureFolder = AnsiToWide(folder.path() + "/pictures");
        settings.videoFolder = AnsiToWide(folder.path());
        Application::Instance().SetSettings(settings);
        SampleGrabberCallback::Instance().snapshotRequested = 0;
    }

    TempFolder folder;
};

}  // namespace orvx::testing
