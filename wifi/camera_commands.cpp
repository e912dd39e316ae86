// The control requests of CHttpMjpegData: camera information, resolution, WiFi settings.
#include <algorithm>
#include <optional>

#include "base/text.h"
#include "wifi/camera_replies.h"
#include "wifi/http_mjpeg_data.h"

namespace orvx {

namespace {

// getInfo replies get two seconds; the short setResolution and wifiSet commands get one.
constexpr int32_t kInfoTimeoutSeconds = 2;
constexpr int32_t kCommandTimeoutSeconds = 1;

// Stores a failure only for callers that asked for one; why may be null.
void Tell(Failure* why, Failure failure) {
    if (why != nullptr)
        *why = std::move(failure);
}

// One control request; nullopt (and *why, when given) when there is no usable reply.
std::optional<Json::Value> RequestReply(const std::string& baseUrl, const std::string& query,
                                        int32_t timeoutSeconds, Failure* why) {
    std::string reply;
    const std::string url = baseUrl + query;
    // The Outcome holds a value only on failure, so this branch runs for transport errors and for
    // HTTP statuses of 400 or more.
    if (Outcome failure = PerformCameraRequest(
            AnsiToWide(url), u"", u"get", &CHttpMjpegData::OnReplyData, &reply, timeoutSeconds)) {
        Tell(why, std::move(*failure));
        return std::nullopt;
    }
    // A transfer that succeeded but whose body does not parse also ends as nullopt, with its own
    // failure text.
    std::optional<Json::Value> root = ParseCameraReply(reply);
    if (!root) {
        Tell(why, FormatFailure("read the reply of", url, "the reply is not a JSON object"));
    }
    return root;
}

// Gives -1 both for no reply and for an unusable result. A reply without "result" reads as 0,
// which callers take as success.
int32_t ResultOf(const std::optional<Json::Value>& root) {
    if (!root)
        return -1;
    return ReadReplyResult(*root).value_or(-1);
}

}  // namespace

size_t CHttpMjpegData::OnReplyData(char* data, size_t size, size_t count, void* sink) {
    auto* reply = static_cast<std::string*>(sink);
    const size_t length = size * count;
    // The room left is the limit minus what is already held, clamped at zero; returning anything
    // but length makes libcurl end the transfer. Example: with 1,048,000 bytes held, 576 remain,
    // so a 1,000-byte block ends it.
    if (length > kMaxReplyBytes - std::min(reply->size(), kMaxReplyBytes))
        return 0;
    try {
        reply->append(data, length);
    } catch (...) {
        return 0;  // nothing may cross libcurl
    }
    return length;
}

bool CHttpMjpegData::ProbeCamera(Failure* why) const {
    const auto root = RequestReply(BaseUrl(), kGetInfoQuery, kInfoTimeoutSeconds, why);
    if (!root)
        return false;
    // A reply that parses but lists no resolution is not a camera this code can use.
    if (!HasResolutions(*root)) {
        Tell(why, FormatFailure("use the camera at", BaseUrl(), "it lists no resolution"));
        return false;
    }
    return true;
}

bool CHttpMjpegData::LoadCameraInfo(Failure* why) {
    {
        std::lock_guard lock(resolutionsMutex_);
        // Emptied before the request so that a failed read leaves no stale list behind.
        m_resolutions.clear();
    }
    const auto root = RequestReply(BaseUrl(), kGetInfoQuery, kInfoTimeoutSeconds, why);
    if (!root)
        return false;
    CameraResolutions read = ReadCameraResolutions(*root);
    // The stored size changes only when one listed element matches the reply's current resolution.
    if (read.currentFound) {
        m_width.store(read.currentWidth);
        m_height.store(read.currentHeight);
    }
    if (!read.anyEntry)
        Tell(why, FormatFailure("use the camera at", BaseUrl(), "it lists no resolution"));
    // Stored even when empty, under the same lock that Resolutions and SelectResolution take.
    std::lock_guard lock(resolutionsMutex_);
    m_resolutions = std::move(read.formats);
    return read.anyEntry;
}

int32_t CHttpMjpegData::SetResolution(int32_t width, int32_t height, Failure* why) {
    const std::string query = SetResolutionQuery(width, height);
    const auto root = RequestReply(BaseUrl(), query, kCommandTimeoutSeconds, why);
    const int32_t result = ResultOf(root);
    // When root is null, RequestReply has already filled why; this adds the case of a parsed reply
    // whose result is -1 or unusable.
    if (root && result == -1)
        Tell(why, FormatFailure("read the reply of", BaseUrl() + query, "no usable result"));
    return result;
}

void CHttpMjpegData::SelectResolution(const std::u16string& label) {
    VideoFormat entry;
    {
        std::lock_guard lock(resolutionsMutex_);
        const auto found = m_resolutions.find(label);
        // An unknown label does nothing and sends no request.
        if (found == m_resolutions.end())
            return;
        // Copied out so the lock is released before the network request, which may block for up to
        // a second.
        entry = found->second;
    }
    // The stored size follows only a camera that answered 0.
    if (SetResolution(entry.width, entry.height) != 0)
        return;
    m_width.store(entry.width);
    m_height.store(entry.height);
}

bool CHttpMjpegData::SetWifi(const std::u16string& name, const std::u16string& password,
                             Failure* why) {
    const std::string query = WifiSetQuery(WideToAnsi(name), WideToAnsi(password));
    // The query holds the password: a failure names the camera, never the request.
    Failure failure;
    // Collected locally rather than in why, so its subject can be replaced before anything leaves
    // this method.
    const int32_t result =
        ResultOf(RequestReply(BaseUrl(), query, kCommandTimeoutSeconds, &failure));
    if (result == 0)
        return true;
    // An empty action means no earlier step failed: the reply parsed, but its result was not 0.
    if (failure.action.empty()) {
        failure = FormatFailure(
            "change the WiFi settings of the camera at", BaseUrl(),
            result == -1 ? "no usable result"
                         : "the camera refused them (result " + std::to_string(result) + ")");
    } else {
        // The subject was the full request URL with the query; only the base address is kept.
        failure.subject = BaseUrl();
    }
    Tell(why, std::move(failure));
    return false;
}

FormatMap CHttpMjpegData::Resolutions() const {
    std::lock_guard lock(resolutionsMutex_);
    // Returned by value, so callers iterate a copy outside the lock.
    return m_resolutions;
}

}  // namespace orvx
