// The message layer: handles, direct and cross-thread sends, posts, windows that are gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "kit/message_layer.h"

namespace orvx {
namespace {

// A registered target that records where and what it handled.
class Recorder : public MessageTarget {
public:
    explicit Recorder(const QString& title = QStringLiteral("recorder"))
        : handle(RegisterWindow(this, QStringLiteral("RecorderClass"), title)) {}
    ~Recorder() { UnregisterWindow(handle); }

    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        handledOnOwnerThread = handledOnOwnerThread && QThread::currentThread() == owner;
        messages.push_back(message);
        return static_cast<intptr_t>(wParam) + lParam;
    }

    QThread* owner = QThread::currentThread();
    WindowHandle handle;
    std::vector<uint32_t> messages;  // owner thread only
    bool handledOnOwnerThread = true;
};

TEST(MessageLayer, SendsDirectlyOnTheOwnerThread) {
    Recorder target;
    EXPECT_TRUE(IsWindow(target.handle));
    EXPECT_EQ(SendMessage(target.handle, WM_SWITCH_PAGE, 2, 40), 42);
    ASSERT_EQ(target.messages.size(), 1u);  // no event loop needed
    EXPECT_EQ(target.messages[0], WM_USER + 100);
}

TEST(MessageLayer, SendFromAnotherThreadWaitsForTheHandlerOnTheOwnerThread) {
    Recorder target;
    std::atomic<bool> returned{false};
    intptr_t result = 0;
    std::thread worker([&] {
        result = SendMessage(target.handle, WM_WIFI_FRAME, 100, 23);
        returned = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 20000));
    worker.join();
    EXPECT_EQ(result, 123);
    EXPECT_EQ(target.messages, std::vector<uint32_t>{WM_WIFI_FRAME});
    EXPECT_TRUE(target.handledOnOwnerThread);
}

TEST(MessageLayer, PostsFromAnotherThreadInOrder) {
    Recorder target;
    std::thread worker([&] {
        EXPECT_TRUE(PostMessage(target.handle, WM_USB_LOST));
        EXPECT_TRUE(PostMessage(target.handle, WM_APPLY_WIFI));
    });
    worker.join();
    EXPECT_TRUE(target.messages.empty());  // nothing before the owner's loop runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.messages.size() == 2; }, 20000));
    EXPECT_EQ(target.messages, (std::vector<uint32_t>{WM_USB_LOST, WM_APPLY_WIFI}));
    EXPECT_TRUE(target.handledOnOwnerThread);
}

TEST(MessageLayer, DropsMessagesToAWindowThatIsGone) {
    auto target = std::make_unique<Recorder>();
    const WindowHandle handle = target->handle;
    EXPECT_TRUE(PostMessage(handle, WM_CAMERA_CONNECTED));
    target.reset();  // gone with a message still queued
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(SendMessage(handle, WM_CAMERA_CONNECTED), 0);
    EXPECT_FALSE(PostMessage(handle, WM_CAMERA_CONNECTED));
    intptr_t fromThread = -1;
    std::thread worker([&] { fromThread = SendMessage(handle, WM_WIFI_LOST, 1, 1); });
    worker.join();
    EXPECT_EQ(fromThread, 0);
    EXPECT_EQ(SendMessage(kNoWindow, WM_CAMERA_CONNECTED), 0);
}

TEST(MessageLayer, ReleasesABlockedSenderWhenTheWindowGoesAway) {
    auto target = std::make_unique<Recorder>();
    const WindowHandle handle = target->handle;
    std::promise<intptr_t> result;
    std::thread worker([&] { result.set_value(SendMessage(handle, WM_WIFI_FRAME, 5, 5)); });
    // The send is queued but the owner does not run its loop before the window goes.
    QThread::msleep(50);
    target.reset();
    std::future<intptr_t> reply = result.get_future();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(reply.get(), 0);
    worker.join();
    QCoreApplication::processEvents();
}

TEST(MessageLayer, FindsAWindowByClassAndTitle) {
    Recorder picker(QStringLiteral("WinSelectDev"));
    EXPECT_EQ(FindWindow(QStringLiteral("RecorderClass"), QStringLiteral("WinSelectDev")),
              picker.handle);
    EXPECT_EQ(FindWindow(QStringLiteral("RecorderClass"), QStringLiteral("other")), kNoWindow);
    EXPECT_EQ(FindWindow(QStringLiteral("Other"), QStringLiteral("WinSelectDev")), kNoWindow);
    SetWindowTitle(picker.handle, QStringLiteral("renamed"));
    EXPECT_EQ(FindWindow(QStringLiteral("RecorderClass"), QStringLiteral("renamed")),
              picker.handle);
}

}  // namespace
}  // namespace orvx
