// What a test asks of the emulated cameras in its own process (the preloaded library
// liborvx_v4l2cam.so). A test finds these with dlsym(RTLD_DEFAULT, ...) so that it builds and
// runs (and skips) without the library; see tests/v4l2cam. Any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Plays fault on the camera at path now: "unplug" (poll reports an error, every later call
// ENODEV, the node vanishes), "replug" (it is back with its controls at their defaults, once
// the program closed the old stream),
// "stall" (no more frames), "resume" (frames again, no broken ones), "broken-frames", "denied"
// (open fails with EACCES), "allowed"; for the camera's button: "press" (one press and
// release), "button-denied" (its node's open fails with EACCES), "button-allowed". An unplug
// and a replug take the button along. 0, or -1 for an unknown path or fault, or a replug
// while the old stream still runs.
__attribute__((visibility("default"))) int orvx_v4l2cam_play(const char* path, const char* fault);

// Digests (FNV-1a 64; an MJPG picture up to its end marker) of the frames the camera at path
// handed to the program since its last STREAMON, in order. Copies at most capacity and
// returns how many there are.
__attribute__((visibility("default"))) size_t orvx_v4l2cam_delivered(const char* path,
                                                                     uint64_t* digests,
                                                                     size_t capacity);

// The node path and model name of camera index (0-based, in ORVX_V4L2CAM's order), as
// C strings cut to the capacities. 0, or -1 when there is no such camera.
__attribute__((visibility("default"))) int orvx_v4l2cam_camera(size_t index, char* path,
                                                               size_t pathCapacity, char* model,
                                                               size_t modelCapacity);

// The node of the snapshot button of the camera at path ("/dev/input/eventM"), cut to the
// capacity. 0, or -1 for an unknown path.
__attribute__((visibility("default"))) int orvx_v4l2cam_button(const char* path, char* node,
                                                               size_t capacity);

typedef int (*orvx_v4l2cam_play_fn)(const char*, const char*);
typedef size_t (*orvx_v4l2cam_delivered_fn)(const char*, uint64_t*, size_t);
typedef int (*orvx_v4l2cam_camera_fn)(size_t, char*, size_t, char*, size_t);
typedef int (*orvx_v4l2cam_button_fn)(const char*, char*, size_t);

#ifdef __cplusplus
}
#endif
