/*
 * Publishes a progress notification for one upload or download task. The percentage goes into the
 * parameters of a template, the title into both the template and the normal content, and the two
 * are attached to one request before it is published.
 */
#include <memory>
#include <string>

#include "c_request_glue.h"
#include "notification_helper.h"
#include "request_log.h"

using namespace MIVO::Notification;
using namespace MIVO::TessRun;

namespace {
// Copies by length because the view has no terminating NUL; a null pointer becomes an empty string
// whatever its length.
std::string View(const CStringWrapper& text)
{
    return text.cStr == nullptr ? std::string() : std::string(text.cStr, text.len);
}
}  // namespace

extern "C" void RequestBackgroundNotify(CTaskNotifyInfo msg, CStringWrapper wrappedPath,
                                        CStringWrapper wrappedFileName, int32_t percent)
{
    REQUEST_LOGD("Background Notification, percent is %{public}d", percent);
    auto requestTemplate = std::make_shared<NotificationTemplate>();
    requestTemplate->SetTemplateName("downloadTemplate");
    WantParams wantParams;
    wantParams.SetParam("progressValue", Integer::Box(percent));
    wantParams.SetParam("fileName", String::Box(View(wrappedPath)));
    auto normalContent = std::make_shared<NotificationNormalContent>();
    std::string title = msg.action != 0 ? "Upload" : "Download";
    wantParams.SetParam("title", String::Box(title));
    normalContent->SetTitle(title);
    requestTemplate->SetTemplateData(std::make_shared<WantParams>(wantParams));
    normalContent->SetText(View(wrappedFileName));
    auto content = std::make_shared<NotificationContent>(normalContent);
    // The task id serves as the notification id, so a later call for the same task updates its
    // notification instead of adding another.
    NotificationRequest request(static_cast<int32_t>(msg.taskId));
    request.SetCreatorUid(msg.uid);
    request.SetContent(content);
    request.SetTemplate(requestTemplate);
    request.SetSlotType(static_cast<NotificationConstant::SlotType>(3));
    int32_t errCode = NotificationHelper::PublishNotification(request);
    if (errCode != 0) {
        REQUEST_LOGE("notification errCode: %{public}d", errCode);
    }
}
