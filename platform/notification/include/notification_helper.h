// Stand-in for the notification kit: requests, templates, contents and the
// helper that publishes them. Each published request becomes one JSON line
// in the file named by MIVO_NOTIFICATION_FILE; MIVO_NOTIFICATION_ERRCODE
// (an integer) makes publishing answer that code without writing.
#ifndef MIVO_PLATFORM_NOTIFICATION_HELPER_H
#define MIVO_PLATFORM_NOTIFICATION_HELPER_H

#include <cstdint>
#include <memory>
#include <string>

#include "want.h"

namespace MIVO {
namespace Notification {

class NotificationConstant {
public:
    enum SlotType {
        SOCIAL_COMMUNICATION = 0,
        SERVICE_REMINDER = 1,
        CONTENT_INFORMATION = 2,
        OTHER = 3,
        CUSTOM = 4,
    };
};

class NotificationTemplate {
public:
    void SetTemplateName(const std::string& name) { name_ = name; }
    const std::string& GetTemplateName() const { return name_; }
    void SetTemplateData(const std::shared_ptr<TessRun::WantParams>& data) { data_ = data; }
    std::shared_ptr<TessRun::WantParams> GetTemplateData() const { return data_; }

private:
    std::string name_;
    std::shared_ptr<TessRun::WantParams> data_;
};

class NotificationNormalContent {
public:
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& GetTitle() const { return title_; }
    void SetText(const std::string& text) { text_ = text; }
    const std::string& GetText() const { return text_; }

private:
    std::string title_;
    std::string text_;
};

class NotificationContent {
public:
    enum class Type { NONE, BASIC_TEXT };
    explicit NotificationContent(const std::shared_ptr<NotificationNormalContent>& normal)
        : type_(normal != nullptr ? Type::BASIC_TEXT : Type::NONE), normal_(normal)
    {
    }
    Type GetContentType() const { return type_; }
    std::shared_ptr<NotificationNormalContent> GetNormalContent() const { return normal_; }

private:
    Type type_;
    std::shared_ptr<NotificationNormalContent> normal_;
};

class NotificationRequest {
public:
    NotificationRequest() = default;
    explicit NotificationRequest(int32_t notificationId) : id_(notificationId) {}
    int32_t GetNotificationId() const { return id_; }
    void SetCreatorUid(int32_t uid) { creatorUid_ = uid; }
    int32_t GetCreatorUid() const { return creatorUid_; }
    void SetSlotType(NotificationConstant::SlotType type) { slotType_ = type; }
    NotificationConstant::SlotType GetSlotType() const { return slotType_; }
    void SetContent(const std::shared_ptr<NotificationContent>& content) { content_ = content; }
    std::shared_ptr<NotificationContent> GetContent() const { return content_; }
    void SetTemplate(const std::shared_ptr<NotificationTemplate>& value) { template_ = value; }
    std::shared_ptr<NotificationTemplate> GetTemplate() const { return template_; }

private:
    int32_t id_ = 0;
    int32_t creatorUid_ = 0;
    NotificationConstant::SlotType slotType_ = NotificationConstant::OTHER;
    std::shared_ptr<NotificationContent> content_;
    std::shared_ptr<NotificationTemplate> template_;
};

class NotificationHelper {
public:
    // 0 when published.
    static int32_t PublishNotification(const NotificationRequest& request);
    // The JSON line PublishNotification writes for request.
    static std::string ToJson(const NotificationRequest& request);
};

}  // namespace Notification
}  // namespace MIVO

#endif
