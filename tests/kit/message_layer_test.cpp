// The message layer: handles, direct and cross-thread sends, posts, windows that are gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "kit/message_layer.h"

namespace orvx {
namespace {

// Program-style message numbers; the kit gives them no meaning of its own.
constexpr uint32_t kSwitchMessage = WM_USER + 100;
// Distinct numbers let each test check which message a handler ran for.
constexpr uint32_t kConnectedMessage = WM_USER + 102;
constexpr uint32_t kLostMessage = WM_USER + 103;
constexpr uint32_t kOtherLostMessage = WM_USER + 104;
constexpr uint32_t kApplyMessage = WM_USER + 105;
constexpr uint32_t kFrameMessage = WM_USER + 106;

// A registered target that records where and what it handled.
class Recorder final : public MessageTarget {
public:
    // Registering in the constructor makes the handle live for as long as the Recorder, with owner
    // set to the constructing thread.
    explicit Recorder(const QString& title = QStringLiteral("recorder"))
        : handle(RegisterWindow(this, QStringLiteral("RecorderClass"), title)) {}
    // Unregistering here is what makes the handle stale in the tests that reset a Recorder.
    ~Recorder() { UnregisterWindow(handle); }

    // Returns wParam plus lParam, so a sender can tell its own call was handled: 2 and 40 give 42.
    // The flag turns false once any call runs on another thread and stays false.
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

// Waits for `done` on this thread without running its event loop, so nothing queued for a
// window of this thread is handled meanwhile.
template <typename Predicate>
bool WaitWithoutEvents(Predicate done) {
    // Polls every millisecond for up to 20 seconds and returns false on timeout, so the caller can
    // ASSERT instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(MessageLayer, SendsDirectlyOnTheOwnerThread) {
    Recorder target;
    EXPECT_TRUE(IsWindow(target.handle));
    EXPECT_EQ(SendMessage(target.handle, kSwitchMessage, 2, 40), 42);
    ASSERT_EQ(target.messages.size(), 1u);  // no event loop needed
    EXPECT_EQ(target.messages[0], WM_USER + 100);
}

TEST(MessageLayer, SendFromAnotherThreadWaitsForTheHandlerOnTheOwnerThread) {
    Recorder target;
    std::atomic<bool> returned{false};
    intptr_t result = 0;
    std::thread worker([&] {
        // On the worker this blocks until the owner thread has handled the send.
        result = SendMessage(target.handle, kFrameMessage, 100, 23);
        returned = true;
    });
    // qWaitFor runs the main thread's event loop, which lets the queued send reach the handler.
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 20000));
    worker.join();
    EXPECT_EQ(result, 123);
    EXPECT_EQ(target.messages, std::vector<uint32_t>{kFrameMessage});
    EXPECT_TRUE(target.handledOnOwnerThread);
}

TEST(MessageLayer, PostsFromAnotherThreadInOrder) {
    Recorder target;
    std::thread worker([&] {
        EXPECT_TRUE(PostMessage(target.handle, kLostMessage));
        EXPECT_TRUE(PostMessage(target.handle, kApplyMessage));
    });
    worker.join();
    // Both posts wait in the queue until the owner's event loop runs.
    EXPECT_EQ(QueuedMessages(target.handle), 2u);
    EXPECT_TRUE(target.messages.empty());  // nothing before the owner's loop runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.messages.size() == 2; }, 20000));
    EXPECT_EQ(target.messages, (std::vector<uint32_t>{kLostMessage, kApplyMessage}));
    EXPECT_EQ(QueuedMessages(target.handle), 0u);
    EXPECT_TRUE(target.handledOnOwnerThread);
}

TEST(MessageLayer, DropsMessagesToAWindowThatIsGone) {
    auto target = std::make_unique<Recorder>();
    const WindowHandle handle = target->handle;
    EXPECT_TRUE(PostMessage(handle, kConnectedMessage));
    target.reset();  // gone with a message still queued
    // Running events now must not deliver the queued message to the destroyed Recorder.
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsWindow(handle));
    // With a stale handle, sends return 0 from either thread and posts return false; kNoWindow
    // behaves the same.
    EXPECT_EQ(SendMessage(handle, kConnectedMessage), 0);
    EXPECT_FALSE(PostMessage(handle, kConnectedMessage));
    intptr_t fromThread = -1;
    std::thread worker([&] { fromThread = SendMessage(handle, kOtherLostMessage, 1, 1); });
    worker.join();
    EXPECT_EQ(fromThread, 0);
    EXPECT_EQ(SendMessage(kNoWindow, kConnectedMessage), 0);
}

TEST(MessageLayer, ReleasesABlockedSenderWhenTheWindowGoesAway) {
    auto target = std::make_unique<Recorder>();
    const WindowHandle handle = target->handle;
    std::promise<intptr_t> result;
    std::thread worker([&] { result.set_value(SendMessage(handle, kFrameMessage, 5, 5)); });
    // The send is queued but the owner does not run its loop before the window goes.
    ASSERT_TRUE(WaitWithoutEvents([&] { return QueuedMessages(handle) == 1; }));
    target.reset();
    std::future<intptr_t> reply = result.get_future();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The released sender gets 0 rather than the 10 the handler would have returned.
    EXPECT_EQ(reply.get(), 0);
    worker.join();
    // Runs the events still pending on this thread before the test ends.
    QCoreApplication::processEvents();
}

TEST(MessageLayer, FindsAWindowByClassAndTitle) {
    Recorder picker(QStringLiteral("WinSelectDev"));
    EXPECT_EQ(FindWindow(QStringLiteral("RecorderClass"), QStringLiteral("WinSelectDev")),
              picker.handle);
    EXPECT_EQ(FindWindow(QStringLiteral("RecorderClass"), QStringLiteral("other")), kNoWindow);
    EXPECT_EQ(FindWindow(QStringLiteral("Other"), QStringLiteral("WinSelectDev")), kNoWindow);
    // FindWindow matches the current title, so a renamed window is found under its new title.
    SetWindowTitle(picker.handle, QStringLiteral("renamed"));
    EXPECT_EQ(FindWindow(QStringLiteral("RecorderClass"), QStringLiteral("renamed")),
              picker.handle);
}

}  // namespace
}  // namespace orvx
