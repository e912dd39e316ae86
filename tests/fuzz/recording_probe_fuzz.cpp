// libFuzzer target: the gallery's recording reader on any bytes. It must never read outside
// the file, never loop for ever on a chunk size of 0 or a list that points back, and either say
// what is wrong or hand back a first frame that lies inside the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "gallery/recording_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("probe", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    const orvx::gallery::RecordingInfo info =
        orvx::gallery::ProbeRecording("/proc/self/fd/" + std::to_string(fd));
    close(fd);
    if (info.ok && (info.firstFrame.empty() || info.firstFrame.size() > size))
        std::abort();
    if (!info.ok && info.error.empty())
        std::abort();
    return 0;
}
