// The fixture of the tests that take pictures and recordings from fake cameras: a fresh folder
// for them, and no snapshot pending.
#pragma once

#include "capture/usb/sample_grabber_callback.h"
#include "tests/usb/usb_test_support.h"

namespace orvx::testing {

class CameraFolderTest : public FakeCameraTest {
protected:
    void SetUp() override {
        FakeCameraTest::SetUp();
        SampleGrabberCallback::Instance().snapshotRequested = 0;
    }

    TempFolder folder;
};

}  // namespace orvx::testing
