#include "notification_helper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace MIVO {
namespace Notification {
namespace {

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    snprintf(buf, sizeof(buf), "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string ParamsJson(const TessRun::WantParams& params)
{
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : params.GetParams()) {
        out += first ? "" : ",";
        first = false;
        out += Quote(key) + ":";
        int32_t number = 0;
        std::string text;
        if (TessRun::Integer::Unbox(value, number)) {
            out += std::to_string(number);
        } else if (TessRun::String::Unbox(value, text)) {
            out += Quote(text);
        } else {
            out += "null";
        }
    }
    return out + "}";
}

}  // namespace

std::string NotificationHelper::ToJson(const NotificationRequest& request)
{
    std::string out = "{\"id\":" + std::to_string(request.GetNotificationId()) +
                      ",\"creatorUid\":" + std::to_string(request.GetCreatorUid()) +
                      ",\"slotType\":" + std::to_string(static_cast<int>(request.GetSlotType()));
    auto templ = request.GetTemplate();
    if (templ != nullptr) {
        out += ",\"template\":{\"name\":" + Quote(templ->GetTemplateName()) + ",\"data\":" +
               (templ->GetTemplateData() != nullptr ? ParamsJson(*templ->GetTemplateData()) : "null") + "}";
    }
    auto content = request.GetContent();
    if (content != nullptr && content->GetNormalContent() != nullptr) {
        out += ",\"content\":{\"type\":\"normal\",\"title\":" + Quote(content->GetNormalContent()->GetTitle()) +
               ",\"text\":" + Quote(content->GetNormalContent()->GetText()) + "}";
    }
    return out + "}";
}

int32_t NotificationHelper::PublishNotification(const NotificationRequest& request)
{
    const char* code = getenv("MIVO_NOTIFICATION_ERRCODE");
    if (code != nullptr && *code != '\0') {
        int32_t value = static_cast<int32_t>(strtol(code, nullptr, 10));
        if (value != 0) {
            return value;
        }
    }
    const char* path = getenv("MIVO_NOTIFICATION_FILE");
    if (path == nullptr) {
        return 0;
    }
    std::string line = ToJson(request) + "\n";
    // One write on an O_APPEND file keeps concurrent lines whole.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    ssize_t written = write(fd, line.data(), line.size());
    close(fd);
    return written == static_cast<ssize_t>(line.size()) ? 0 : EIO;
}

}  // namespace Notification
}  // namespace MIVO
