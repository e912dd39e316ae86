// SendCameraRequest: the one routine through which every HTTP request to the WiFi camera goes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/failure.h"

namespace orvx {

// The camera's fixed access-point address (its HTTP server listens on port 8080).
inline constexpr char kFixedCameraUrl[] = "http://192.168.1.1:8080";

// $ORVX_CAMERA_URL when set and not empty, else kFixedCameraUrl. Any thread.
std::string DefaultCameraUrl();

// A control reply larger than this is no usable reply.
inline constexpr size_t kMaxReplyBytes = 1024 * 1024;

// libcurl's write-callback form: returns the bytes taken; anything but size * count fails the
// transfer. Must not throw.
using CameraWriteFunction = size_t (*)(char* data, size_t size, size_t count, void* sink);

// One GET (or POST when method is exactly u"post") to url. params, when not empty, go after
// "?" (GET) or form the body (POST). Sends "Cache-Control: no-cache", follows redirects (to
// plain HTTP only), passes every body block to write(data, 1, n, sink). timeoutSeconds > 0
// limits the whole transfer; otherwise there is no limit.
//
// abort, when given, is watched by libcurl's progress callback (called at least about once a
// second, also on a stalled connection): once it is true the transfer ends with false.
//
// receiveBufferBytes, when not 0, is libcurl's receive buffer: larger blocks mean fewer reads
// and write calls for a stream.
//
// true exactly when the transfer completed and the HTTP status is below 400. Blocks the
// calling thread; any thread; never throws.
bool SendCameraRequest(const std::u16string& url, const std::u16string& params,
                       const std::u16string& method, CameraWriteFunction write, void* sink,
                       int32_t timeoutSeconds, const std::atomic<bool>* abort = nullptr,
                       size_t receiveBufferBytes = 0);

// SendCameraRequest with the cause: nullopt exactly when that returns true. Otherwise a Failure
// whose action is "reach the camera at" and whose subject is the URL requested, with
//  - source Curl: code the CURLcode, cause the system's words when the connection itself
//    failed ("Connection refused"), else libcurl's message ("Operation timed out after 2001
//    milliseconds with 0 bytes received"); detail libcurl's text for the code;
//  - source Http: code the status, cause "HTTP status 404".
// A transfer ended by abort or by the write function is a Curl failure like any other; the
// caller knows whether it asked for that.
Outcome PerformCameraRequest(const std::u16string& url, const std::u16string& params,
                             const std::u16string& method, CameraWriteFunction write, void* sink,
                             int32_t timeoutSeconds, const std::atomic<bool>* abort = nullptr,
                             size_t receiveBufferBytes = 0);

}  // namespace orvx
