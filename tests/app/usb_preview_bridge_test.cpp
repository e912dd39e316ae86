// The USB preview on its way to the display: an MJPEG camera's pictures decoded, and decoded
// frames resampled, on the engine's thread to the size they are drawn at; the display thread
// gets only the newest picture.
#include "app/usb_preview_bridge.h"

#include <gtest/gtest.h>

#include <QImage>
#include <thread>
#include <vector>

#include "capture/usb/video_surface.h"
#include "tests/render/test_jpeg.h"
#include "tests/support/serve_events.h"

namespace orvx {
namespace {

using test::ServeUntil;

struct Shown {
    std::vector<QImage> pictures;
};

std::shared_ptr<VideoSurface> Bridge(OwnerThreadQueue* receiver, Shown* shown) {
    UsbPreviewTargets targets;
    targets.showFrame = [shown](QImage frame) { shown->pictures.push_back(std::move(frame)); };
    return MakeUsbPreviewSurface(receiver, std::move(targets));
}

// Runs call on another thread, as the engine's streaming thread calls the surface.
template <typename Call>
void OnEngineThread(Call call) {
    std::thread engine(call);
    engine.join();
}

JpegFrame Jpeg(const std::vector<uint8_t>& bytes) {
    return JpegFrame{bytes.data(), bytes.size(), nullptr};
}

TEST(UsbPreviewBridge, DecodesMjpegPicturesAtTheDrawnSize) {
    test::CoreApplication();
    OwnerThreadQueue receiver;
    Shown shown;
    auto surface = Bridge(&receiver, &shown);
    surface->SetRectangle(0, 0, 160, 90);
    const std::vector<uint8_t> jpeg = test::QuadrantJpeg(1280, 720);
    OnEngineThread([&] { surface->PresentJpeg(Jpeg(jpeg)); });
    ASSERT_TRUE(ServeUntil([&] { return !shown.pictures.empty(); }));
    const QImage& picture = shown.pictures.front();
    ASSERT_EQ(picture.size(), QSize(160, 90));
    EXPECT_GT(qRed(picture.pixel(20, 20)), 200);    // red top left
    EXPECT_GT(qBlue(picture.pixel(140, 20)), 200);  // blue top right
    EXPECT_GT(qGreen(picture.pixel(20, 70)), 200);  // green bottom left

    // A damaged picture shows nothing; the display keeps the previous one.
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 3));
    OnEngineThread([&] { surface->PresentJpeg(Jpeg(cut)); });
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.pictures.size(), 1u);
}

TEST(UsbPreviewBridge, ResamplesDecodedFramesAndGivesTheEnginesBufferBack) {
    test::CoreApplication();
    OwnerThreadQueue receiver;
    Shown shown;
    auto surface = Bridge(&receiver, &shown);
    surface->SetRectangle(0, 0, 100, 50);
    auto pixels = std::make_shared<std::vector<uint32_t>>(320 * 180, 0xFF00FF00u);
    std::weak_ptr<std::vector<uint32_t>> engineBuffer = pixels;
    BgrxFrame frame;
    frame.pixels = reinterpret_cast<const uint8_t*>(pixels->data());
    frame.width = 320;
    frame.height = 180;
    frame.stride = 320 * 4;
    frame.owner = std::move(pixels);
    OnEngineThread([&] { surface->PresentFrame(std::move(frame)); });
    EXPECT_TRUE(engineBuffer.expired()) << "the resampled picture still holds the engine's frame";
    ASSERT_TRUE(ServeUntil([&] { return !shown.pictures.empty(); }));
    EXPECT_EQ(shown.pictures.front().size(), QSize(100, 50));
    EXPECT_EQ(shown.pictures.front().pixel(50, 25), 0xFF00FF00u);
}

TEST(UsbPreviewBridge, ShowsOnlyTheNewestPictureWhenTheDisplayFallsBehind) {
    test::CoreApplication();
    OwnerThreadQueue receiver;
    Shown shown;
    auto surface = Bridge(&receiver, &shown);
    surface->SetRectangle(0, 0, 64, 36);
    const std::vector<uint8_t> first = test::QuadrantJpeg(640, 360);
    const std::vector<uint8_t> second = test::QuadrantJpeg(640, 360, 0, 0);  // all white
    OnEngineThread([&] {
        surface->PresentJpeg(Jpeg(first));
        surface->PresentJpeg(Jpeg(second));
    });
    ASSERT_TRUE(ServeUntil([&] { return !shown.pictures.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.pictures.size(), 1u);
    EXPECT_GT(qRed(shown.pictures.front().pixel(5, 5)), 200);
    EXPECT_GT(qBlue(shown.pictures.front().pixel(5, 5)), 200) << "the older picture was shown";
}

}  // namespace
}  // namespace orvx
