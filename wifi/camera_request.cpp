#include "wifi/camera_request.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "capture/media/text.h"

namespace orvx {

std::string DefaultCameraUrl() {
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

}  // namespace

bool SendCameraRequest(const std::u16string& url, const std::u16string& params,
                       const std::u16string& method, CameraWriteFunction write, void* sink,
                       int32_t timeoutSeconds, const std::atomic<bool>* abort,
                       size_t receiveBufferBytes) {
    InitialiseCurlOnce();
    std::unique_ptr<CURL, CurlHandleDeleter> handle(curl_easy_init());
    if (!handle)
        return false;
    CURL* curl = handle.get();

    std::string narrowUrl = WideToAnsi(url);
    const std::string narrowParams = WideToAnsi(params);
    if (method == u"post") {
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, narrowParams.c_str());
    } else if (!narrowParams.empty()) {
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
    if (timeoutSeconds > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
    if (abort != nullptr) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortWhenAsked);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abort));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    if (receiveBufferBytes > 0) {
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(receiveBufferBytes));
    }

    const CURLcode transfer = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return transfer == CURLE_OK && status < 400;
}

}  // namespace orvx
