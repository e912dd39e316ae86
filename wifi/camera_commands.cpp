// The control requests of CHttpMjpegData: camera information, resolution, WiFi settings.
#include <algorithm>
#include <optional>

#include "capture/media/text.h"
#include "wifi/camera_replies.h"
#include "wifi/http_mjpeg_data.h"

namespace orvx {

namespace {

constexpr int32_t kInfoTimeoutSeconds = 2;
constexpr int32_t kCommandTimeoutSeconds = 1;

// One control request; nullopt when there is no usable reply.
std::optional<Json::Value> RequestReply(const std::string& baseUrl, const std::string& query,
                                        int32_t timeoutSeconds) {
    std::string reply;
    if (!SendCameraRequest(AnsiToWide(baseUrl + query), u"", u"get", &CHttpMjpegData::OnReplyData,
                           &reply, timeoutSeconds)) {
        return std::nullopt;
    }
    return ParseCameraReply(reply);
}

int32_t ResultOf(const std::optional<Json::Value>& root) {
    if (!root)
        return -1;
    return ReadReplyResult(*root).value_or(-1);
}

}  // namespace

size_t CHttpMjpegData::OnReplyData(char* data, size_t size, size_t count, void* sink) {
    auto* reply = static_cast<std::string*>(sink);
    const size_t length = size * count;
    if (length > kMaxReplyBytes - std::min(reply->size(), kMaxReplyBytes))
        return 0;
    try {
        reply->append(data, length);
    } catch (...) {
        return 0;  // nothing may cross libcurl
    }
    return length;
}

bool CHttpMjpegData::ProbeCamera() const {
    const auto root = RequestReply(BaseUrl(), kGetInfoQuery, kInfoTimeoutSeconds);
    return root && HasResolutions(*root);
}

bool CHttpMjpegData::LoadCameraInfo() {
    {
        std::lock_guard lock(resolutionsMutex_);
        m_resolutions.clear();
    }
    const auto root = RequestReply(BaseUrl(), kGetInfoQuery, kInfoTimeoutSeconds);
    if (!root)
        return false;
    CameraResolutions read = ReadCameraResolutions(*root);
    if (read.currentFound) {
        m_width.store(read.currentWidth);
        m_height.store(read.currentHeight);
    }
    std::lock_guard lock(resolutionsMutex_);
    m_resolutions = std::move(read.formats);
    return read.anyEntry;
}

int32_t CHttpMjpegData::SetResolution(int32_t width, int32_t height) {
    return ResultOf(
        RequestReply(BaseUrl(), SetResolutionQuery(width, height), kCommandTimeoutSeconds));
}

void CHttpMjpegData::SelectResolution(const std::u16string& label) {
    VideoFormat entry;
    {
        std::lock_guard lock(resolutionsMutex_);
        const auto found = m_resolutions.find(label);
        if (found == m_resolutions.end())
            return;
        entry = found->second;
    }
    if (SetResolution(entry.width, entry.height) != 0)
        return;
    m_width.store(entry.width);
    m_height.store(entry.height);
}

bool CHttpMjpegData::SetWifi(const std::u16string& name, const std::u16string& password) {
    const std::string query = WifiSetQuery(WideToAnsi(name), WideToAnsi(password));
    return ResultOf(RequestReply(BaseUrl(), query, kCommandTimeoutSeconds)) == 0;
}

FormatMap CHttpMjpegData::Resolutions() const {
    std::lock_guard lock(resolutionsMutex_);
    return m_resolutions;
}

}  // namespace orvx
