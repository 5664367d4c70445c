// Intercepted responses served from strings, descriptors and the package,
// and the download records, interface and handler, without a browser.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <minizip/zip.h>

#include "cef_delegate/pexa_download_handler_delegate.h"
#include "cef_delegate/pexa_resource_handler.h"
#include "pexa_download.h"
#include "pexa_download_item.h"
#include "include/cef_command_line.h"
#include "kit/kit.h"
#include "port/cef/libcef/browser/download_manager_delegate.h"
#include "port/cef/libcef/browser/net_service/response_data_id.h"
#include "port/content/browser/loader/resource_url_loader.h"
#include "support/kit_log.h"
#include "support/test_root.h"

namespace {

using MIVO::Pexa::PexaResourceHandler;
using MIVO::Pexa::PexaUrlResourceResponse;
using web_view_test::KitLog;

std::shared_ptr<PexaUrlResourceResponse> Record()
{
    return std::make_shared<PexaUrlResourceResponse>("text/html", "utf-8", 200, "OK",
                                                     std::map<std::string, std::string>{{"X-A", "1"}}, "");
}

class OpenRecorder : public CefCallback {
public:
    void Continue() override { ++continued; }
    void Cancel() override { ++cancelled; }
    int continued = 0;
    int cancelled = 0;
    IMPLEMENT_REFCOUNTING(OpenRecorder);
};

// Reads until the handler ends the body; the sizes of the reads.
std::vector<int> ReadSizes(CefRefPtr<CefResourceHandler> h, int size, std::string* body)
{
    std::vector<int> sizes;
    std::vector<char> buffer(static_cast<size_t>(size));
    for (int guard = 0; guard < 100000; ++guard) {
        int n = 0;
        if (!h->Read(buffer.data(), size, n, nullptr)) break;
        sizes.push_back(n);
        body->append(buffer.data(), static_cast<size_t>(n));
    }
    return sizes;
}

struct TempFile {
    explicit TempFile(const std::string& content) : path(web_view_test::Root() + "/intercept.bin")
    {
        std::ofstream(path, std::ios::binary) << content;
        fd = open(path.c_str(), O_RDONLY);
    }
    ~TempFile()
    {
        if (fd >= 0) close(fd);
        std::remove(path.c_str());
    }
    std::string path;
    int fd = -1;
};

TEST(InterceptResourceHandlerTest, StringBodyReadInPiecesAndNotReadyRecordContinued)
{
    auto record = Record();
    record->PutResponseData("0123456789");
    CefRefPtr<PexaResourceHandler> h = new PexaResourceHandler(record);
    bool now = false;
    EXPECT_TRUE(h->Open(CefRequest::Create(), now, nullptr));
    EXPECT_TRUE(now);
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = 0;
    CefString redirect;
    h->GetResponseHeaders(response, length, redirect);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(response->GetHeaderByName("X-A").ToString(), "1");
    std::string body;
    EXPECT_EQ(ReadSizes(h, 4, &body), std::vector<int>({4, 4, 2}));
    EXPECT_EQ(body, "0123456789");
    int64_t skipped = 0;
    EXPECT_FALSE(h->Skip(3, skipped, nullptr));
    EXPECT_EQ(skipped, -2);

    // Not ready: the open waits for the host's Continue.
    auto late = Record();
    late->PutResponseDataStatus(false);
    CefRefPtr<PexaResourceHandler> waiting = new PexaResourceHandler(late);
    CefRefPtr<OpenRecorder> open = new OpenRecorder();
    EXPECT_TRUE(waiting->Open(CefRequest::Create(), now, open.get()));
    EXPECT_FALSE(now);
    ASSERT_TRUE(late->GetResponseReadyCallback());
    late->PutResponseData("later body");
    late->GetResponseReadyCallback()->Continue();
    late->GetResponseReadyCallback()->Continue();  // only the first counts
    EXPECT_EQ(open->continued, 1);
    waiting->GetResponseHeaders(CefResponse::Create(), length, redirect);
    EXPECT_EQ(length, 10);
    body.clear();
    ReadSizes(waiting, 64, &body);
    EXPECT_EQ(body, "later body");
}

TEST(InterceptResourceHandlerTest, DescriptorBodiesSkipsAndCancel)
{
    KitLog log;
    std::string content;
    for (int i = 0; i < 1000; ++i) content += static_cast<char>('a' + i % 26);
    TempFile file(content);
    ASSERT_GE(file.fd, 1);
    auto record = Record();
    record->PutResponseFileHandle(file.fd);
    CefRefPtr<PexaResourceHandler> h = new PexaResourceHandler(record);
    bool now = false;
    h->Open(CefRequest::Create(), now, nullptr);
    int64_t skipped = 0;
    ASSERT_TRUE(h->Skip(100, skipped, nullptr));
    EXPECT_EQ(skipped, 100);
    // The second skip reports its own amount, not the new offset.
    ASSERT_TRUE(h->Skip(50, skipped, nullptr));
    EXPECT_EQ(skipped, 50);
    int64_t length = 0;
    CefString redirect;
    h->GetResponseHeaders(CefResponse::Create(), length, redirect);
    EXPECT_EQ(length, 850);
    std::string body;
    ReadSizes(h, 256, &body);
    EXPECT_EQ(body, content.substr(150));
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "intercept ReadFileData completed"));

    // Cancel closes the host's descriptor and marks the record.
    int fd = dup(file.fd);
    auto cancelled = Record();
    cancelled->PutResponseFileHandle(fd);
    CefRefPtr<PexaResourceHandler> c = new PexaResourceHandler(cancelled);
    c->Cancel();
    EXPECT_EQ(cancelled->GetResponseFileHandle(), -1);
    EXPECT_TRUE(cancelled->GetResponseDataStatus());
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);

    // Descriptor 0 ends the body at once.
    auto zero = Record();
    zero->PutResponseFileHandle(0);
    CefRefPtr<PexaResourceHandler> z = new PexaResourceHandler(zero);
    int n = 5;
    EXPECT_FALSE(z->Read(&body[0], 4, n, nullptr));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "intercept get fd invalid : 0"));
    EXPECT_FALSE(z->Skip(1, skipped, nullptr));
    EXPECT_EQ(skipped, -2);
}

// A package with the given entries at path.
void WritePackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::remove(path.c_str());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.second.data(), static_cast<unsigned>(entry.second.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

TEST(InterceptResourceHandlerTest, PackageFilesFromRawFileUrls)
{
    KitLog log;
    std::string path = web_view_test::Root() + "/intercept.hap";
    setenv("MIVO_WEB_PACKAGE", path.c_str(), 1);
    std::string page = "<p>package page</p>";
    WritePackage(path, {{"resources/rawfile/index.html", page}});

    auto record = Record();
    record->PutResponseResourceUrl("resource:/RAWFILE/index.html");
    CefRefPtr<PexaResourceHandler> h = new PexaResourceHandler(record);
    int64_t length = 0;
    CefString redirect;
    h->GetResponseHeaders(CefResponse::Create(), length, redirect);
    EXPECT_EQ(length, static_cast<int64_t>(page.size()));
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "intercept Read Resource path : resources/rawfile/index.html"));
    int64_t skipped = 0;
    ASSERT_TRUE(h->Skip(3, skipped, nullptr));
    EXPECT_EQ(skipped, 3);
    std::string body;
    ReadSizes(h, 5, &body);
    EXPECT_EQ(body, page.substr(3));

    for (const char* url : {"resource:/RAWFILE/missing.html", "https://no.raw/file"}) {
        auto bad = Record();
        bad->PutResponseResourceUrl(url);
        CefRefPtr<PexaResourceHandler> b = new PexaResourceHandler(bad);
        b->GetResponseHeaders(CefResponse::Create(), length, redirect);
        EXPECT_EQ(length, -1) << url;
    }
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "intercept Read Resource path fail : resources/rawfile/missing.html"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "intercept find resource head fail : https://no.raw/file"));
    std::remove(path.c_str());
    unsetenv("MIVO_WEB_PACKAGE");
}

TEST(ResourceUrlLoaderTest, PackagePathsVersionsAndRanges)
{
    struct PathCase {
        const char* url;
        int error;
        const char* path;
    };
    for (const PathCase& c : std::vector<PathCase>{
             {"resource://rawfile/index.html", 0, "resources/rawfile/index.html"},
             {"resource://RawFile/a%20b.js?x#y", 0, "resources/rawfile/a b.js"},
             {"resource://rawfile/", 0, "resources/rawfile/"},
             {"file:///data/app/resources/rawfile/a.html", 0, "resources/rawfile/a.html"},
             {"file:///data/app/other/a.html", -6, ""},
             {"https://x.test/resources/a", -2, ""},
             {"resource:rawfile", -2, ""},
         }) {
        std::string path;
        EXPECT_EQ(content::PackagePathOfUrl(c.url, &path), c.error) << c.url;
        if (c.error == 0) EXPECT_EQ(path, c.path) << c.url;
    }
    struct VersionCase {
        const char* value;
        int version;
        bool falls_back;  // for a missing file
    };
    for (const VersionCase& c : std::vector<VersionCase>{
             {"9", 9, true}, {"1", 1, true}, {"10", 10, false}, {"0", 0, false}, {"", -1, false},
             {"9a", -1, false}, {"-3", -1, false}, {" 9", -1, false}}) {
        EXPECT_EQ(content::ApplicationApiVersion(c.value), c.version) << c.value;
        EXPECT_EQ(content::FileUrlFallsBackToPackage(content::ApplicationApiVersion(c.value), false), c.falls_back)
            << c.value;
        EXPECT_FALSE(content::FileUrlFallsBackToPackage(content::ApplicationApiVersion(c.value), true)) << c.value;
    }
    struct RangeCase {
        const char* header;
        int error;
        size_t first, count;
    };
    for (const RangeCase& c : std::vector<RangeCase>{{"bytes=0-0", 0, 0, 1},
                                                     {"bytes=10-19", 0, 10, 10},
                                                     {"bytes=90-", 0, 90, 10},
                                                     {"bytes=-5", 0, 95, 5},
                                                     {"bytes=200-300", -328, 0, 0},
                                                     {"bytes=50-100", -328, 0, 0},
                                                     {"bytes=0-1,5-6", -328, 0, 0},
                                                     {"items=0-1", -328, 0, 0},
                                                     {"bytes=5-2", -328, 0, 0}}) {
        size_t first = 0, count = 0;
        EXPECT_EQ(content::SingleRangeOf(c.header, 100, &first, &count), c.error) << c.header;
        if (c.error == 0) {
            EXPECT_EQ(first, c.first) << c.header;
            EXPECT_EQ(count, c.count) << c.header;
        }
    }
}

TEST(ResourceUrlLoaderTest, PackageResourcesWithRangesAndFailures)
{
    KitLog log;
    std::string package = web_view_test::Root() + "/resource.hap";
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
    WritePackage(package, {{"resources/rawfile/index.html", "<p>index</p>"}, {"resources/rawfile/data", hundred},
                           {"resources/rawfile/empty.txt", ""}});
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    cef_kit::SetGlobalCommandLineForTesting(command_line);
    EXPECT_EQ(content::LoadPackageResource("resource://rawfile/index.html", "").error, -2);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "kMivoVexaPath not exist"));
    command_line->AppendSwitchWithValue("user-vexa-path", package);

    content::ResourceResponse index = content::LoadPackageResource("resource://rawfile/index.html", "");
    EXPECT_EQ(index.error, 0);
    EXPECT_EQ(index.body, "<p>index</p>");
    EXPECT_EQ(index.mime_type, "text/html");
    EXPECT_EQ(index.status_line, "HTTP/1.1 200 OK");
    content::ResourceResponse one = content::LoadPackageResource("resource://rawfile/data", "bytes=0-0");
    EXPECT_EQ(one.body, "A");
    EXPECT_EQ(one.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(content::LoadPackageResource("resource://rawfile/data", "bytes=200-300").error, -328);
    EXPECT_EQ(content::LoadPackageResource("resource://rawfile/data", "").mime_type, "text/plain");
    content::ResourceResponse empty = content::LoadPackageResource("resource://rawfile/empty.txt", "");
    EXPECT_EQ(empty.error, 0);
    EXPECT_EQ(empty.body, "");
    EXPECT_EQ(content::LoadPackageResource("resource://rawfile/missing", "").error, -6);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "ResourceURLLoader GetRawFileData failed"));
    EXPECT_EQ(content::LoadPackageResource("file:///x/resources/rawfile/index.html", "").body, "<p>index</p>");
    cef_kit::SetGlobalCommandLineForTesting(nullptr);
    std::remove(package.c_str());
}

TEST(ResponseDataIdTest, DigitsUpToThirteenAreTheResponseTime)
{
    KitLog log;
    for (const char* value : {"12345", "0", "1734652800000"}) {
        int64_t ms = -1;
        EXPECT_TRUE(net_service::ParseResponseDataId(value, &ms)) << value;
        EXPECT_EQ(ms, std::stoll(value)) << value;
    }
    for (const char* value : {"12a", "12345678901234", "", "-5", " 1"}) {
        int64_t ms = -1;
        EXPECT_FALSE(net_service::ParseResponseDataId(value, &ms)) << value;
        EXPECT_EQ(ms, -1);
        EXPECT_TRUE(log.Has(logging::LOGGING_WARNING, std::string("ResponseDataID[") + value + "] not a reasonable value!"));
    }
}

TEST(DownloadItemTest, NullSentinelsSettersAndWideNumbers)
{
    EXPECT_EQ(WebDownloadItem_GetState(nullptr), 6);
    EXPECT_EQ(WebDownloadItem_GetDownloadItemId(nullptr), -1);
    EXPECT_EQ(WebDownloadItem_PexaId(nullptr), 0);
    EXPECT_EQ(WebDownloadItem_Guid(nullptr), nullptr);
    EXPECT_FALSE(WebDownloadItem_IsPaused(nullptr));
    WebDownloadItem_CreateWebDownloadItem(nullptr);

    PexaDownloadItem* item = nullptr;
    WebDownloadItem_CreateWebDownloadItem(&item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(WebDownloadItem_ETag(item), nullptr);
    WebDownloadItem_SetETag(item, "\"v1\"");
    WebDownloadItem_SetETag(item, nullptr);  // refused, the old value stays
    EXPECT_STREQ(WebDownloadItem_ETag(item), "\"v1\"");
    // The replaced copy is released (the leak checker of the asan run sees it).
    WebDownloadItem_SetGuid(item, "g-1");
    WebDownloadItem_SetGuid(item, "g-2");
    EXPECT_STREQ(WebDownloadItem_Guid(item), "g-2");
    WebDownloadItem_SetReceivedBytes(item, 5000000000LL);
    WebDownloadItem_SetTotalBytes(item, 6000000000LL);
    EXPECT_EQ(WebDownloadItem_ReceivedBytes(item), 5000000000LL);
    EXPECT_EQ(WebDownloadItem_TotalBytes(item), 6000000000LL);
    // The stateless resume only reads the record; it is freed once after.
    WebDownloadItem_SetUrl(item, "");
    WebDownloader_ResumeDownloadStatic(item);
    WebDownloader_ResumeDownloadStatic(nullptr);
    WebDownloadItem_Destroy(item);
    WebDownloadItem_Destroy(nullptr);

    WebDownload_Continue(nullptr, "/tmp/x");
    WebDownload_Pause(nullptr);
    WebDownloadDelegateCallback* callback = nullptr;
    WebDownloader_CreateDownloadDelegateCallback(&callback);
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(callback->download_before_start, nullptr);
    delete callback;
}

class FakeItem : public CefDownloadItem {
public:
    bool valid = true, in_progress = true, complete = false, canceled = false, paused = false, interrupted = false,
         pending = false;
    std::string name, mime, url = "https://dl.test/files/report.pdf?x=1", disposition;
    int32_t pexa = 7;
    bool IsValid() override { return valid; }
    bool IsInProgress() override { return in_progress; }
    bool IsComplete() override { return complete; }
    bool IsCanceled() override { return canceled; }
    int64_t GetCurrentSpeed() override { return 10; }
    int GetPercentComplete() override { return 50; }
    int64_t GetTotalBytes() override { return 200; }
    int64_t GetReceivedBytes() override { return 100; }
    CefString GetFullPath() override { return "/tmp/p"; }
    uint32_t GetId() override { return 3; }
    CefString GetGuid() override { return "guid-3"; }
    CefString GetURL() override { return url; }
    CefString GetOriginalUrl() override { return url; }
    CefString GetSuggestedFileName() override { return name; }
    CefString GetContentDisposition() override { return disposition; }
    CefString GetMimeType() override { return mime; }
    bool IsPaused() override { return paused; }
    bool IsInterrupted() override { return interrupted; }
    int GetInterruptReason() override { return interrupted ? 20 : 0; }
    bool IsPendingTarget() override { return pending; }
    int32_t GetPexaId() override { return valid ? pexa : -1; }
    IMPLEMENT_REFCOUNTING(FakeItem);
};

struct Heard {
    int before = 0;
    int updates = 0;
};
Heard g_heard;

void OnBefore(PexaDownloadItem* item, BeforeDownloadCallbackWrapper* wrapper)
{
    ++g_heard.before;
    WebDownloadItem_Destroy(item);
    DestroyBeforeDownloadCallbackWrapper(wrapper);
}

void OnUpdate(PexaDownloadItem* item, DownloadItemCallbackWrapper* wrapper)
{
    ++g_heard.updates;
    WebDownloadItem_Destroy(item);
    DestroyDownloadItemCallbackWrapper(wrapper);
}

TEST(DownloadHandlerDelegateTest, StatesNamesAndListener)
{
    struct Case {
        const char* name;
        std::function<void(FakeItem&)> set;
        int32_t state;
    };
    std::vector<Case> cases = {
        {"invalid", [](FakeItem& i) { i.valid = false; }, 2},
        {"paused", [](FakeItem& i) { i.paused = true; }, 5},
        {"pending", [](FakeItem& i) { i.pending = true; }, 4},
        {"running", [](FakeItem&) {}, 0},
        {"cancelled", [](FakeItem& i) { i.in_progress = false, i.canceled = true; }, 2},
        {"complete", [](FakeItem& i) { i.in_progress = false, i.complete = true; }, 1},
        {"interrupted", [](FakeItem& i) { i.in_progress = false, i.interrupted = true; }, 3},
    };
    CefRefPtr<MIVO::Pexa::PexaDownloadHandlerDelegate> delegate = new MIVO::Pexa::PexaDownloadHandlerDelegate();
    for (const Case& c : cases) {
        CefRefPtr<FakeItem> item = new FakeItem();
        c.set(*item);
        PexaDownloadItem* record = delegate->MakeDownloadItem(item.get());
        EXPECT_EQ(record->state, c.state) << c.name;
        EXPECT_EQ(record->pexa_id, item->valid ? 7 : -1) << c.name;
        EXPECT_EQ(record->last_error_code, !item->valid ? -1 : (item->interrupted ? 20 : 0)) << c.name;
        EXPECT_EQ(record->is_paused, item->paused) << c.name;
        WebDownloadItem_Destroy(record);
    }

    struct Name {
        std::string suggested, mime, url, disposition, expected;
    };
    for (const Name& n : std::vector<Name>{
             {"", "application/x-x509-user-cert", "https://dl.test/", "", "user.crt"},
             {"", "application/x-x509-user-cert", "https://dl.test/", "attachment; filename=\"mine.crt\"", "mine.crt"},
             {"", "", "https://dl.test/files/report.pdf?x=1", "", "report.pdf"},
             {"", "", "https://dl.test/", "attachment; filename*=UTF-8''caf%C3%A9.txt", "caf\xC3\xA9.txt"},
             {"", "", "https://dl.test/", "attachment; filename=\"../../etc/passwd\"", "passwd"},
             {"", "", "https://dl.test/", "", "download"},
         }) {
        CefRefPtr<FakeItem> item = new FakeItem();
        item->name = n.suggested, item->mime = n.mime, item->url = n.url, item->disposition = n.disposition;
        PexaDownloadItem* record = delegate->MakeDownloadItem(item.get());
        EXPECT_STREQ(record->suggested_file_name, n.expected.c_str()) << n.url << " " << n.disposition;
        WebDownloadItem_Destroy(record);
    }

    KitLog log;
    CefRefPtr<FakeItem> item = new FakeItem();
    EXPECT_FALSE(delegate->OnBeforeDownload(nullptr, item.get(), "", nullptr));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "web_download_delegate_listener is null"));
    delegate->OnDownloadUpdated(nullptr, item.get(), nullptr);  // dropped silently

    g_heard = Heard();
    auto first = std::make_shared<WebDownloadDelegateCallback>();
    first->download_before_start = OnBefore;
    first->download_did_update = OnUpdate;
    delegate->RegisterWebDownloadDelegateListener(first);
    delegate->RegisterWebDownloadDelegateListener(std::make_shared<WebDownloadDelegateCallback>());
    EXPECT_TRUE(delegate->OnBeforeDownload(nullptr, item.get(), "", nullptr));
    delegate->OnDownloadUpdated(nullptr, item.get(), nullptr);
    EXPECT_EQ(g_heard.before, 1);
    EXPECT_EQ(g_heard.updates, 1);
    item->canceled = true;
    EXPECT_FALSE(delegate->OnBeforeDownload(nullptr, item.get(), "", nullptr));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "PexaDownloadHandlerDelegate::OnBeforeDownload error, download cancel"));
    EXPECT_EQ(g_heard.before, 1);
}

TEST(ReceivedSlicesTest, TextRoundTripsAndBadNumbersEmptyTheList)
{
    using download::ReceivedSlice;
    std::vector<ReceivedSlice> two = {{0, 100, true}, {5000000000LL, 7, false}};
    std::string text = download::SerializeReceivedSlices(two);
    EXPECT_EQ(text, "(0,100,1)(5000000000,7,0)");
    EXPECT_EQ(download::ParseReceivedSlices(text), two);
    for (const char* bad : {"(0,1x,1)", "(0,1)", "(a,b,c)", "(99999999999999999999,1,1)"}) {
        EXPECT_TRUE(download::ParseReceivedSlices(bad).empty()) << bad;
    }
    EXPECT_TRUE(download::ParseReceivedSlices("").empty());
}

}  // namespace
