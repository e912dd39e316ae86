// The emulated node answers the V4L2 calls as uvcvideo does, wrong arguments included, and
// leaves every other path and descriptor to the C library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "tests/v4l2cam/v4l2cam_test_support.h"

namespace orvx {
namespace {

using namespace orvx::testing;

// Skips every test when the emulator library is not preloaded; otherwise opens the kHd1080 node on
// fd, with no capture graph involved.
class EmulatedNode : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Emulator::Get().present())
            GTEST_SKIP() << "the emulated cameras (liborvx_v4l2cam.so) are not preloaded";
        fd = open(kNodeOf[kHd1080], O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
    }
    void TearDown() override {
        // fd is -1 when SetUp failed, or when a test closed it itself and cleared it.
        if (fd >= 0)
            close(fd);
    }
    // Sets the capture format and asks for `buffers` MMAP buffers; returns the format as the
    // driver set it.
    v4l2_format SetFormatAndBuffers(uint32_t fourcc, uint32_t width, uint32_t height,
                                    uint32_t buffers) const {
        // Failures are recorded with EXPECT and the format is returned anyway, so callers check
        // HasFailure before relying on it.
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = width;
        format.fmt.pix.height = height;
        format.fmt.pix.pixelformat = fourcc;
        EXPECT_EQ(ioctl(fd, VIDIOC_S_FMT, &format), 0) << std::strerror(errno);
        v4l2_requestbuffers request{};
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        request.count = buffers;
        EXPECT_EQ(ioctl(fd, VIDIOC_REQBUFS, &request), 0) << std::strerror(errno);
        return format;
    }
    // Waits up to 5 s for a filled buffer and dequeues it into *done; whether one came.
    bool NextFrame(v4l2_buffer* done) const {
        *done = {};
        done->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        done->memory = V4L2_MEMORY_MMAP;
        pollfd ready{fd, POLLIN, 0};
        // DQBUF runs only after poll reports the descriptor ready within 5000 ms; a timeout or
        // failure returns false.
        return poll(&ready, 1, 5000) == 1 && ioctl(fd, VIDIOC_DQBUF, done) == 0;
    }
    // errno of a failed ioctl, 0 when it succeeded.
    static int ErrnoOf(int descriptor, unsigned long request, void* arg) {
        // errno is read right after the ioctl, before anything else can overwrite it.
        return ioctl(descriptor, request, arg) == 0 ? 0 : errno;
    }
    int fd = -1;
};

TEST_F(EmulatedNode, AnswersLikeTheUvcDriverWrongArgumentsIncluded) {
    struct Case {
        const char* name;
        std::function<int(int)> call;  // errno, 0 for success
        int expected;
    };
    const Case cases[] = {
        {"QUERYCAP",
         [](int f) {
             v4l2_capability c{};
             return ErrnoOf(f, VIDIOC_QUERYCAP, &c);
         },
         0},
        {"ENUM_FMT past the end",
         [](int f) {
             v4l2_fmtdesc d{};
             d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
             // Index 2 is past the node's last format.
             d.index = 2;
             return ErrnoOf(f, VIDIOC_ENUM_FMT, &d);
         },
         EINVAL},
        {"ENUM_FMT of an output queue",
         [](int f) {
             v4l2_fmtdesc d{};
             d.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
             return ErrnoOf(f, VIDIOC_ENUM_FMT, &d);
         },
         EINVAL},
        {"ENUM_FRAMEINTERVALS of a size the camera lacks",
         [](int f) {
             v4l2_frmivalenum i{};
             i.pixel_format = V4L2_PIX_FMT_MJPEG;
             i.width = 800;
             i.height = 600;
             return ErrnoOf(f, VIDIOC_ENUM_FRAMEINTERVALS, &i);
         },
         EINVAL},
        {"S_FMT of an output queue",
         [](int f) {
             v4l2_format format{};
             format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
             return ErrnoOf(f, VIDIOC_S_FMT, &format);
         },
         EINVAL},
        {"REQBUFS of user pointers",
         [](int f) {
             v4l2_requestbuffers r{};
             r.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
             r.memory = V4L2_MEMORY_USERPTR;
             r.count = 2;
             return ErrnoOf(f, VIDIOC_REQBUFS, &r);
         },
         EINVAL},
        {"DQBUF while not streaming",
         [](int f) {
             v4l2_buffer b{};
             b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
             // Nothing has been requested or streamed on this handle yet.
             b.memory = V4L2_MEMORY_MMAP;
             return ErrnoOf(f, VIDIOC_DQBUF, &b);
         },
         EBUSY},  // it owns no buffers: uvcvideo refuses a handle without the stream
        {"EXPBUF",
         [](int f) {
             v4l2_exportbuffer e{};
             return ErrnoOf(f, VIDIOC_EXPBUF, &e);
         },
         ENOTTY},
        {"ENUMSTD",
         [](int f) {
             v4l2_standard s{};
             return ErrnoOf(f, VIDIOC_ENUMSTD, &s);
         },
         ENOTTY},
        {"SUBSCRIBE_EVENT of a source change",
         [](int f) {
             v4l2_event_subscription s{};
             s.type = V4L2_EVENT_SOURCE_CHANGE;
             return ErrnoOf(f, VIDIOC_SUBSCRIBE_EVENT, &s);
         },
         EINVAL},
        {"G_CTRL of the minimum buffer count",
         [](int f) {
             v4l2_control c{V4L2_CID_MIN_BUFFERS_FOR_CAPTURE, 0};
             return ErrnoOf(f, VIDIOC_G_CTRL, &c);
         },
         EINVAL},
        {"S_CTRL of the control the camera refuses",
         [](int f) {
             v4l2_control c{V4L2_CID_ZOOM_ABSOLUTE, 3};
             return ErrnoOf(f, VIDIOC_S_CTRL, &c);
         },
         EIO},
        {"S_CTRL of a menu index the camera skips",
         [](int f) {
             v4l2_control c{V4L2_CID_EXPOSURE_AUTO, 2};
             return ErrnoOf(f, VIDIOC_S_CTRL, &c);
         },
         EINVAL},
        {"S_CTRL of a menu index out of range",
         [](int f) {
             v4l2_control c{V4L2_CID_POWER_LINE_FREQUENCY, 7};
             return ErrnoOf(f, VIDIOC_S_CTRL, &c);
         },
         ERANGE},
        {"QUERYMENU of a skipped index",
         [](int f) {
             v4l2_querymenu m{};
             m.id = V4L2_CID_EXPOSURE_AUTO;
             // Index 0 is one of the exposure menu's holes, like index 2.
             m.index = 0;
             return ErrnoOf(f, VIDIOC_QUERYMENU, &m);
         },
         EINVAL},
        {"G_SELECTION of the crop rectangle",
         [](int f) {
             v4l2_selection s{};
             s.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
             s.target = V4L2_SEL_TGT_CROP;
             return ErrnoOf(f, VIDIOC_G_SELECTION, &s);
         },
         EINVAL},
        {"S_INPUT 1",
         [](int f) {
             int input = 1;
             return ErrnoOf(f, VIDIOC_S_INPUT, &input);
         },
         EINVAL},
        {"an ioctl the driver lacks",
         [](int f) {
             v4l2_tuner t{};
             return ErrnoOf(f, VIDIOC_G_TUNER, &t);
         },
         ENOTTY},
        {"read",
         [](int f) {
             char byte = 0;
             // The node refuses read(); frames come only through MMAP buffers.
             return read(f, &byte, 1) < 0 ? errno : 0;
         },
         EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(fd), c.expected) << std::strerror(c.call(fd));
    }
}

TEST_F(EmulatedNode, ListsControlsInOrderWithManualOnesInactiveWhileAutomatic) {
    std::vector<uint32_t> ids;
    v4l2_queryctrl query{};
    // V4L2_CTRL_FLAG_NEXT_CTRL asks for the first control whose id is above the one given, here
    // above 0, so the loop walks every control.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (ioctl(fd, VIDIOC_QUERYCTRL, &query) == 0) {
        ids.push_back(query.id);
        if (query.id == V4L2_CID_WHITE_BALANCE_TEMPERATURE) {
            EXPECT_TRUE(query.flags & V4L2_CTRL_FLAG_INACTIVE);
        }
        // The driver writes back the found id; setting the flag on it again asks for the one
        // after.
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    // The walk ends with EINVAL once no control is left, not with some other error.
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    for (uint32_t id : {V4L2_CID_BRIGHTNESS, V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_EXPOSURE_AUTO,
                        V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_ZOOM_ABSOLUTE}) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << std::hex << id;
    }
    // With automatic white balance off, the temperature control must lose its inactive flag.
    v4l2_control manual{V4L2_CID_AUTO_WHITE_BALANCE, 0};
    ASSERT_EQ(ioctl(fd, VIDIOC_S_CTRL, &manual), 0);
    query = {};
    query.id = V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    ASSERT_EQ(ioctl(fd, VIDIOC_QUERYCTRL, &query), 0);
    EXPECT_FALSE(query.flags & V4L2_CTRL_FLAG_INACTIVE);
}

TEST_F(EmulatedNode, StreamsToOneOwnerAndTellsAnotherHandleItIsBusy) {
    const v4l2_format format = SetFormatAndBuffers(V4L2_PIX_FMT_MJPEG, 640, 480, 2);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(format.fmt.pix.width, 640u);
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(ioctl(fd, VIDIOC_QUERYBUF, &buffer), 0);
    // A shared read mapping of the buffer is accepted; a private one is refused below.
    void* memory = mmap(nullptr, buffer.length, PROT_READ, MAP_SHARED, fd, buffer.m.offset);
    ASSERT_NE(memory, MAP_FAILED);
    EXPECT_EQ(mmap(nullptr, buffer.length, PROT_READ, MAP_PRIVATE, fd, buffer.m.offset),
              MAP_FAILED);
    ASSERT_EQ(ioctl(fd, VIDIOC_QBUF, &buffer), 0);
    // Queuing a buffer that is already queued is refused with EINVAL.
    EXPECT_EQ(ErrnoOf(fd, VIDIOC_QBUF, &buffer), EINVAL) << "queued twice";

    const int other = open(kNodeOf[kHd1080], O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    v4l2_format again = format;
    // This handle owns the buffers, so another handle cannot change the format (EBUSY), while
    // controls still work from any handle.
    EXPECT_EQ(ErrnoOf(other, VIDIOC_S_FMT, &again), EBUSY);
    v4l2_control brightness{V4L2_CID_BRIGHTNESS, 10};
    EXPECT_EQ(ErrnoOf(other, VIDIOC_S_CTRL, &brightness), 0) << "controls stay open to all";

    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(ioctl(fd, VIDIOC_STREAMON, &type), 0);
    v4l2_buffer done{};
    ASSERT_TRUE(NextFrame(&done));
    EXPECT_GT(done.bytesused, 0u);
    // Timestamps are on the monotonic clock, which lets the next test compare them with
    // CLOCK_MONOTONIC.
    EXPECT_TRUE(done.flags & V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC);
    const auto* bytes = static_cast<const uint8_t*>(memory);
    // An MJPEG frame must start with the JPEG start-of-image marker bytes FF D8.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);

    // A buffer is queued again before the unplug, while the stream runs.
    ASSERT_EQ(ioctl(fd, VIDIOC_QBUF, &done), 0);
    ASSERT_EQ(Emulator::Get().play(kNodeOf[kHd1080], "unplug"), 0);
    pollfd ready{fd, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 5000), 1);
    // After unplug, poll wakes with POLLERR, DQBUF fails with ENODEV, and the node's path is gone
    // (ENOENT).
    EXPECT_TRUE(ready.revents & POLLERR);
    EXPECT_EQ(ErrnoOf(fd, VIDIOC_DQBUF, &done), ENODEV);
    struct stat status {};
    EXPECT_NE(stat(kNodeOf[kHd1080], &status), 0);
    EXPECT_EQ(errno, ENOENT);
    munmap(memory, buffer.length);
    close(other);
    close(fd);
    // Cleared so TearDown does not close fd a second time.
    fd = -1;
    // Replug restores the node for the tests that follow.
    EXPECT_EQ(Emulator::Get().play(kNodeOf[kHd1080], "replug"), 0);
}

// GStreamer's buffer pool adds buffers (CREATE_BUFS) while the camera streams when the program
// holds many. Each is added just before a frame is filled (the camera fills at fixed times and
// a 1080p YUYV frame takes a while to fill), the list of buffers growing each time: the frame
// being filled must still arrive whole, in order, in its own buffer.
TEST_F(EmulatedNode, BuffersAddedWhileAFrameIsFilledLeaveThatFrameWhole) {
    // A single buffer at first; a 1920x1080 YUYV frame is large, so filling one takes long enough
    // for a buffer to be added in the middle.
    const v4l2_format format = SetFormatAndBuffers(V4L2_PIX_FMT_YUYV, 1920, 1080, 1);
    ASSERT_FALSE(HasFailure());
    const uint32_t frameBytes = format.fmt.pix.sizeimage;
    v4l2_streamparm rate{};
    rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(ioctl(fd, VIDIOC_G_PARM, &rate), 0);
    const auto& interval = rate.parm.capture.timeperframe;
    // Frame interval in nanoseconds; a 1/30 interval gives 33,333,333.
    const int64_t intervalNs = int64_t(interval.numerator) * 1000000000 / interval.denominator;

    const auto queue = [&](uint32_t index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        return ioctl(fd, VIDIOC_QBUF, &buffer) == 0;
    };
    ASSERT_TRUE(queue(0));
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(ioctl(fd, VIDIOC_STREAMON, &type), 0);

    int64_t lastSequence = -1;
    uint32_t buffers = 1;
    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        v4l2_buffer done{};
        ASSERT_TRUE(NextFrame(&done));
        // bytesused equal to sizeimage means the frame arrived whole in the buffer that was
        // dequeued.
        EXPECT_EQ(done.bytesused, frameBytes);
        // Sequence numbers must strictly rise: a repeat or a drop back would mean an old or
        // misplaced frame.
        EXPECT_GT(int64_t(done.sequence), lastSequence) << "a frame out of order, or an old one";
        lastSequence = done.sequence;
        // The buffer is requeued before new ones are added, so the camera always has one to fill.
        ASSERT_TRUE(queue(done.index));
        // Buffers go 1, 2, 4, 8, 16 over the first four frames; after that the loop only checks
        // frames.
        if (buffers >= 16)
            continue;
        // The next frame is filled just before its timestamp, a whole interval after this one's.
        const int64_t filledNs =
            int64_t(done.timestamp.tv_sec) * 1000000000 + int64_t(done.timestamp.tv_usec) * 1000;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        // Counts the intervals from the last fill up to the next fill still ahead, then aims 400
        // µs before it: last fill at 1.000 s, now 1.050 s, interval 33,333,333 ns gives ahead = 1
        // + 1 = 2 and addAt = 1,066,266,666 ns.
        const int64_t ahead = (nowNs - filledNs) / intervalNs + 1;
        const int64_t addAtNs = filledNs + ahead * intervalNs - 400000;
        const timespec addAt{time_t(addAtNs / 1000000000), long(addAtNs % 1000000000)};
        // An absolute sleep, so the wake time does not drift with the time spent computing it.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &addAt, nullptr);
        v4l2_create_buffers create{};
        create.count = buffers;  // doubles the list, so that it moves
        create.memory = V4L2_MEMORY_MMAP;
        create.format = format;
        ASSERT_EQ(ioctl(fd, VIDIOC_CREATE_BUFS, &create), 0) << std::strerror(errno);
        // create.index is the first new buffer's index; each new buffer is queued so the growing
        // list is in use.
        for (uint32_t i = 0; i < create.count; ++i)
            ASSERT_TRUE(queue(create.index + i));
        buffers += create.count;
    }
    ASSERT_EQ(ioctl(fd, VIDIOC_STREAMOFF, &type), 0);
}

// Runs without the fixture: /dev/null, a missing /dev/video56 and a descriptor the emulator does
// not own must behave as the C library and kernel make them, emulator preloaded or not.
TEST(EmulatorBystanders, PathsAndDescriptorsItDoesNotOwnBehaveAsWithoutIt) {
    struct stat status {};
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    errno = 0;
    EXPECT_LT(open("/dev/video56", O_RDWR), 0);
    EXPECT_EQ(errno, ENOENT);
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char byte = 0;
    EXPECT_EQ(read(fd, &byte, 1), 0);
    EXPECT_EQ(write(fd, "x", 1), 1);
    // A V4L2 request on a non-V4L2 descriptor fails with ENOTTY, as the kernel answers it.
    EXPECT_EQ(ioctl(fd, VIDIOC_QUERYCAP, &status), -1);
    EXPECT_EQ(errno, ENOTTY);
    close(fd);
}

}  // namespace
}  // namespace orvx
