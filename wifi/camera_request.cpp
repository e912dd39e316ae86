/*
 * Performs single blocking HTTP transfers to the camera through libcurl's easy interface and turns
 * each outcome into a Failure or nothing. PerformCameraRequest initialises libcurl once per
 * process and builds a fresh handle for each call. It then streams the body to the caller's write
 * callback and classifies the result, and SendCameraRequest reduces that to a boolean. Each call
 * owns its handle and header list through unique_ptr deleters, so every return path releases them.
 * DefaultCameraUrl supplies the base address that the request URLs start from.
 */
#include "wifi/camera_request.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/text.h"

namespace orvx {

std::string DefaultCameraUrl() {
    // An empty variable counts as unset.
    const char* fromEnvironment = std::getenv("ORVX_CAMERA_URL");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;
    return kFixedCameraUrl;
}

namespace {

// curl_global_init is not safe to race with other threads' libcurl use, and every call without
// a matching cleanup only raises a counter, so it runs once for the process.
void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// Registered as the progress callback: a nonzero return makes libcurl abort the transfer, so
// setting the flag ends even a stalled stream at the next progress call.
int AbortWhenAsked(void* abortFlag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* abort = static_cast<const std::atomic<bool>*>(abortFlag);
    return abort->load(std::memory_order_acquire) ? 1 : 0;
}

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

constexpr char kReachAction[] = "reach the camera at";

Failure CurlFailure(const std::string& url, CURLcode code, const char* errorText, int systemError) {
    // For these four codes, the operating system's error number names the cause better than
    // libcurl's text. Example: a refused connection with a nonzero errno gives the cause
    // "Connection refused", and the buffer text moves into detail.
    const bool connectionFailed = code == CURLE_COULDNT_CONNECT ||
                                  code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_RECV_ERROR ||
                                  code == CURLE_SEND_ERROR;
    std::string cause;
    if (connectionFailed && systemError != 0) {
        cause = std::strerror(systemError);
    } else if (errorText[0] != '\0') {
        cause = errorText;
    } else {
        cause = curl_easy_strerror(code);
    }
    Failure failure = FormatFailure(kReachAction, url, cause);
    failure.source = FailureSource::Curl;
    failure.code = static_cast<int>(code);
    failure.detail = std::string("libcurl: ") + curl_easy_strerror(code);
    // The buffer text is appended only when it was not already used as the cause, so it never
    // appears twice.
    if (errorText[0] != '\0' && cause != errorText)
        failure.detail += std::string(": ") + errorText;
    return failure;
}

}  // namespace

bool SendCameraRequest(const std::u16string& url, const std::u16string& params,
                       const std::u16string& method, CameraWriteFunction write, void* sink,
                       int32_t timeoutSeconds, const std::atomic<bool>* abort,
                       size_t receiveBufferBytes) {
    // The Outcome holds a value exactly on failure, so negating it gives true on success.
    return !PerformCameraRequest(url, params, method, write, sink, timeoutSeconds, abort,
                                 receiveBufferBytes);
}

Outcome PerformCameraRequest(const std::u16string& url, const std::u16string& params,
                             const std::u16string& method, CameraWriteFunction write, void* sink,
                             int32_t timeoutSeconds, const std::atomic<bool>* abort,
                             size_t receiveBufferBytes) {
    InitialiseCurlOnce();
    std::unique_ptr<CURL, CurlHandleDeleter> handle(curl_easy_init());
    if (!handle) {
        // Without a handle nothing was sent; the code reported is libcurl's own initialisation
        // failure.
        Failure failure = FormatFailure(kReachAction, WideToAnsi(url), "libcurl cannot start");
        failure.source = FailureSource::Curl;
        failure.code = CURLE_FAILED_INIT;
        return failure;
    }
    CURL* curl = handle.get();

    std::string narrowUrl = WideToAnsi(url);
    const std::string narrowParams = WideToAnsi(params);
    if (method == u"post") {
        // COPYPOSTFIELDS makes libcurl keep its own copy of the body.
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, narrowParams.c_str());
    } else if (!narrowParams.empty()) {
        // For a GET, the parameters follow "?", and any failure reports this extended URL.
        narrowUrl += "?" + narrowParams;
    }

    std::unique_ptr<curl_slist, HeaderListDeleter> headers(
        curl_slist_append(nullptr, "Cache-Control: no-cache"));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_URL, narrowUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // A redirect may not carry the request (and, for wifiSet, the new password) anywhere but
    // to plain HTTP: no file://, no other scheme a reply could name.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    // Several threads make requests; libcurl's signal-based timeouts are not thread-safe.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Zero or a negative value leaves the transfer without an overall limit; the stream passes -1.
    if (timeoutSeconds > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
    if (abort != nullptr) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortWhenAsked);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abort));
        // libcurl calls no progress callback until NOPROGRESS is cleared, so it is cleared only
        // when there is a flag to watch.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    if (receiveBufferBytes > 0) {
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(receiveBufferBytes));
    }

    // Must stay valid until curl_easy_perform returns; it starts zeroed so that an untouched
    // buffer reads as empty in CurlFailure.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode transfer = curl_easy_perform(curl);
    long status = 0;
    // Read before the transfer check; it stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (transfer != CURLE_OK) {
        long systemError = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &systemError);
        return CurlFailure(narrowUrl, transfer, errorText, static_cast<int>(systemError));
    }
    // Only statuses of 400 and above fail; 2xx and 3xx both count as success.
    if (status >= 400) {
        Failure failure =
            FormatFailure(kReachAction, narrowUrl, "HTTP status " + std::to_string(status));
        failure.source = FailureSource::Http;
        failure.code = static_cast<int>(status);
        return failure;
    }
    return std::nullopt;
}

}  // namespace orvx
