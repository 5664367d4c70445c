#include "c_task_views.h"

namespace MIVO {
namespace RequestTest {

CStringWrapper View(const std::string& text)
{
    return CStringWrapper{const_cast<char*>(text.data()), static_cast<uint32_t>(text.size())};
}

std::string Text(const CStringWrapper& text)
{
    return text.len == 0 ? std::string() : std::string(text.cStr, text.len);
}

namespace {

std::vector<CEachFileStatus> StatusViews(const std::vector<EachFileStatus>& statuses)
{
    std::vector<CEachFileStatus> views;
    for (const EachFileStatus& status : statuses) {
        CEachFileStatus view{};
        view.text1 = View(status.text1);
        view.code = status.code;
        view.text2 = View(status.text2);
        views.push_back(view);
    }
    return views;
}

CProgress ProgressView(const Progress& progress)
{
    CProgress view{};
    view.state = progress.state;
    view.idx = progress.idx;
    view.totalProcessed = progress.totalProcessed;
    view.sizes = View(progress.sizes);
    view.processed = View(progress.processed);
    view.extras = View(progress.extras);
    return view;
}

}  // namespace

CTaskViews::CTaskViews(const TaskInfo& info, const TaskConfig& config)
{
    for (const FormItem& item : config.formItems) {
        formItems_.push_back(CFormItem{View(item.name), View(item.value)});
    }
    for (const FileSpec& spec : config.fileSpecs) {
        fileSpecs_.push_back(CFileSpec{View(spec.text1), View(spec.text2), View(spec.text3), View(spec.text4)});
    }
    eachFileStatus_ = StatusViews(info.eachFileStatus);
    for (const std::string& name : config.bodyFileNames) {
        bodyFileNames_.push_back(View(name));
    }
    for (const std::string& path : config.certsPaths) {
        certsPaths_.push_back(View(path));
    }
    config_.bundle = View(config.bundle);
    config_.url = View(config.url);
    config_.title = View(config.title);
    config_.description = View(config.description);
    config_.method = View(config.method);
    config_.headers = View(config.headers);
    config_.data = View(config.data);
    config_.token = View(config.token);
    config_.extras = View(config.extras);
    config_.version = config.version;
    config_.formItemsPtr = formItems_.data();
    config_.formItemsLen = static_cast<uint32_t>(formItems_.size());
    config_.fileSpecsPtr = fileSpecs_.data();
    config_.fileSpecsLen = static_cast<uint32_t>(fileSpecs_.size());
    config_.bodyFileNamesPtr = bodyFileNames_.data();
    config_.bodyFileNamesLen = static_cast<uint32_t>(bodyFileNames_.size());
    config_.certsPathsPtr = certsPaths_.data();
    config_.certsPathsLen = static_cast<uint32_t>(certsPaths_.size());
    config_.common = config.common;

    // The info's own strings and lists are not written; views of them still
    // make a complete record.
    info_.bundle = View(info.bundle);
    info_.url = View(info.url);
    info_.data = View(info.data);
    info_.token = View(info.token);
    info_.title = View(info.title);
    info_.description = View(info.description);
    info_.mimeType = View(info.mimeType);
    info_.progress = ProgressView(info.progress);
    info_.eachFileStatusPtr = eachFileStatus_.data();
    info_.eachFileStatusLen = static_cast<uint32_t>(eachFileStatus_.size());
    info_.common = info.common;
}

CUpdateViews::CUpdateViews(uint64_t mtime, uint8_t reason, uint32_t tries, const TaskInfo& progressSource)
{
    eachFileStatus_ = StatusViews(progressSource.eachFileStatus);
    update_.mtime = mtime;
    update_.reason = reason;
    update_.tries = tries;
    update_.mimeType = View(progressSource.mimeType);
    update_.progress = ProgressView(progressSource.progress);
    update_.eachFileStatusPtr = eachFileStatus_.data();
    update_.eachFileStatusLen = static_cast<uint32_t>(eachFileStatus_.size());
}

void MakeTask(uint32_t taskId, uint64_t uid, TaskInfo& info, TaskConfig& config)
{
    std::string id = std::to_string(taskId);
    config = TaskConfig{};
    config.bundle = "com.example.app";
    config.url = "https://example.com/files/" + id;
    config.title = "title " + id;
    config.description = "description " + id;
    config.method = "GET";
    config.headers = "{\"Accept\":\"*/*\"}";
    config.data = "data " + id;
    config.token = "token " + id;
    config.extras = "{\"k\":\"v\"}";
    config.version = 1;
    config.formItems = {{"name1", "value1"}, {"name2", "value2"}};
    config.fileSpecs = {{"file", "a.txt", "/data/a.txt", "text/plain"}, {"file", "b.bin", "/data/b.bin", ""}};
    config.bodyFileNames = {"/data/body1", "/data/body2"};
    config.certsPaths = {"/etc/ssl/ca.pem"};
    CommonTaskConfig& common = config.common;
    common.taskId = taskId;
    common.uid = uid;
    common.tokenId = 0x1234567890ull;
    common.action = 1;
    common.mode = 0;
    common.cover = true;
    common.network = 2;
    common.metered = true;
    common.roaming = false;
    common.retry = true;
    common.redirect = true;
    common.configIdx = 3;
    common.begins = 100;
    common.ends = -1;
    common.gauge = true;
    common.precise = false;
    common.priority = 7;
    common.background = true;

    info = TaskInfo{};
    info.mimeType = "application/octet-stream";
    info.progress.state = 0x20;
    info.progress.idx = 1;
    info.progress.totalProcessed = 4096;
    info.progress.sizes = "[1024,2048]";
    info.progress.processed = "[1024,0]";
    info.progress.extras = "{}";
    info.eachFileStatus = {{"/data/a.txt", 0, "ok"}, {"/data/b.bin", 5, "pending"}};
    info.common.taskId = taskId;
    info.common.uid = uid;
    info.common.action = 1;
    info.common.mode = 0;
    info.common.ctime = 1700000000000ull + taskId;
    info.common.mtime = 1700000001000ull + taskId;
    info.common.reason = 0;
    info.common.gauge = true;
    info.common.retry = true;
    info.common.tries = 2;
    info.common.version = 1;
    info.common.priority = 7;
}

bool Record(const TaskInfo& info, const TaskConfig& config)
{
    CTaskViews views(info, config);
    return RecordRequestTask(views.info(), views.config());
}

void ReleaseCTaskInfo(CTaskInfo* c)
{
    if (c == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < c->formItemsLen; ++i) {
        DeleteChar(c->formItemsPtr[i].name.cStr);
        DeleteChar(c->formItemsPtr[i].value.cStr);
    }
    for (uint32_t i = 0; i < c->fileSpecsLen; ++i) {
        CFileSpec& spec = c->fileSpecsPtr[i];
        for (CStringWrapper* text : {&spec.text1, &spec.text2, &spec.text3, &spec.text4}) {
            DeleteChar(text->cStr);
        }
    }
    for (uint32_t i = 0; i < c->eachFileStatusLen; ++i) {
        DeleteChar(c->eachFileStatusPtr[i].text1.cStr);
        DeleteChar(c->eachFileStatusPtr[i].text2.cStr);
    }
    for (CStringWrapper* text : {&c->bundle, &c->url, &c->data, &c->token, &c->title, &c->description,
                                 &c->mimeType, &c->progress.sizes, &c->progress.processed, &c->progress.extras}) {
        DeleteChar(text->cStr);
    }
    DeleteCFormItem(c->formItemsPtr);
    DeleteCFileSpec(c->fileSpecsPtr);
    DeleteCEachFileStatus(c->eachFileStatusPtr);
    DeleteCTaskInfo(c);
}

TaskInfo TakeTaskInfo(CTaskInfo* c)
{
    TaskInfo info;
    if (c == nullptr) {
        return info;
    }
    info.bundle = Text(c->bundle);
    info.url = Text(c->url);
    info.data = Text(c->data);
    info.token = Text(c->token);
    for (uint32_t i = 0; i < c->formItemsLen; ++i) {
        info.formItems.push_back({Text(c->formItemsPtr[i].name), Text(c->formItemsPtr[i].value)});
    }
    for (uint32_t i = 0; i < c->fileSpecsLen; ++i) {
        CFileSpec& spec = c->fileSpecsPtr[i];
        info.fileSpecs.push_back({Text(spec.text1), Text(spec.text2), Text(spec.text3), Text(spec.text4)});
    }
    for (uint32_t i = 0; i < c->eachFileStatusLen; ++i) {
        CEachFileStatus& status = c->eachFileStatusPtr[i];
        info.eachFileStatus.push_back({Text(status.text1), status.code, Text(status.text2)});
    }
    info.title = Text(c->title);
    info.description = Text(c->description);
    info.mimeType = Text(c->mimeType);
    info.progress.state = c->progress.state;
    info.progress.idx = c->progress.idx;
    info.progress.totalProcessed = c->progress.totalProcessed;
    info.progress.sizes = Text(c->progress.sizes);
    info.progress.processed = Text(c->progress.processed);
    info.progress.extras = Text(c->progress.extras);
    info.common = c->common;
    ReleaseCTaskInfo(c);
    return info;
}

void ReleaseCTaskConfigContents(CTaskConfig* c)
{
    for (CStringWrapper* text : {&c->bundle, &c->url, &c->title, &c->description, &c->method, &c->headers,
                                 &c->data, &c->token, &c->extras}) {
        DeleteChar(text->cStr);
    }
    for (uint32_t i = 0; i < c->formItemsLen; ++i) {
        DeleteChar(c->formItemsPtr[i].name.cStr);
        DeleteChar(c->formItemsPtr[i].value.cStr);
    }
    for (uint32_t i = 0; i < c->fileSpecsLen; ++i) {
        CFileSpec& spec = c->fileSpecsPtr[i];
        for (CStringWrapper* text : {&spec.text1, &spec.text2, &spec.text3, &spec.text4}) {
            DeleteChar(text->cStr);
        }
    }
    for (uint32_t i = 0; i < c->bodyFileNamesLen; ++i) {
        DeleteChar(c->bodyFileNamesPtr[i].cStr);
    }
    for (uint32_t i = 0; i < c->certsPathsLen; ++i) {
        DeleteChar(c->certsPathsPtr[i].cStr);
    }
    DeleteCFormItem(c->formItemsPtr);
    DeleteCFileSpec(c->fileSpecsPtr);
    DeleteCStringPtr(c->bodyFileNamesPtr);
    DeleteCStringPtr(c->certsPathsPtr);
}

std::vector<TaskConfig> TakeTaskConfigs(CTaskConfig** configs, size_t count)
{
    std::vector<TaskConfig> out;
    if (configs == nullptr) {
        return out;
    }
    for (size_t i = 0; i < count; ++i) {
        CTaskConfig* c = configs[i];
        TaskConfig config;
        config.bundle = Text(c->bundle);
        config.url = Text(c->url);
        config.title = Text(c->title);
        config.description = Text(c->description);
        config.method = Text(c->method);
        config.headers = Text(c->headers);
        config.data = Text(c->data);
        config.token = Text(c->token);
        config.extras = Text(c->extras);
        config.version = c->version;
        for (uint32_t j = 0; j < c->formItemsLen; ++j) {
            config.formItems.push_back({Text(c->formItemsPtr[j].name), Text(c->formItemsPtr[j].value)});
        }
        for (uint32_t j = 0; j < c->fileSpecsLen; ++j) {
            CFileSpec& s = c->fileSpecsPtr[j];
            config.fileSpecs.push_back({Text(s.text1), Text(s.text2), Text(s.text3), Text(s.text4)});
        }
        for (uint32_t j = 0; j < c->bodyFileNamesLen; ++j) {
            config.bodyFileNames.push_back(Text(c->bodyFileNamesPtr[j]));
        }
        for (uint32_t j = 0; j < c->certsPathsLen; ++j) {
            config.certsPaths.push_back(Text(c->certsPathsPtr[j]));
        }
        config.common = c->common;
        out.push_back(std::move(config));
        ReleaseCTaskConfigContents(c);
        DeleteCTaskConfig(c);
    }
    DeleteCTaskConfigs(configs);
    return out;
}

}  // namespace RequestTest
}  // namespace MIVO
