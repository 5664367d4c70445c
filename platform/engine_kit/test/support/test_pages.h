// Pages served through the kit's request interception, so that tests need
// no network and no name resolution (https://*.test.invalid/ or a custom
// scheme).
#ifndef ENGINE_KIT_TEST_TEST_PAGES_H
#define ENGINE_KIT_TEST_TEST_PAGES_H

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_scheme.h"

namespace engine_kit_test {

struct TestPage {
    std::string mime = "text/html";
    std::string body;
    int status = 200;
    std::string redirect;     // a URL to redirect to instead
    bool fail = false;        // the handler cancels the request
    cef_errorcode_t error = ERR_NONE;  // the response fails with this network error
    bool delayed = false;     // Open answers later, from another thread
    int delay_ms = 30;        // how much later
    std::string disposition;  // a Content-Disposition header
    std::string set_cookie;   // a Set-Cookie header
};

struct SeenRequest {
    std::string url, method, body;
    CefRequest::HeaderMap headers;
};

class TestPageFactory : public CefSchemeHandlerFactory {
public:
    // key: the URL without query, as the page used it
    void Add(const std::string& url, TestPage page)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[url] = std::move(page);
    }
    std::vector<SeenRequest> seen()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                         CefRefPtr<CefRequest> request) override
    {
        SeenRequest s;
        s.url = request->GetURL().ToString();
        s.method = request->GetMethod().ToString();
        request->GetHeaderMap(s.headers);
        if (CefRefPtr<CefPostData> post = request->GetPostData()) {
            CefPostData::ElementVector elements;
            post->GetElements(elements);
            for (auto& e : elements) {
                std::string part(e->GetBytesCount(), '\0');
                e->GetBytes(part.size(), &part[0]);
                s.body += part;
            }
        }
        std::string key = s.url.substr(0, s.url.find('?'));
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(s);
        auto it = pages_.find(key);
        TestPage page;
        if (it == pages_.end()) {
            page.status = 404;
            page.body = "<title>missing</title>";
        } else {
            page = it->second;
        }
        return new Handler(page);
    }

private:
    class Handler : public CefResourceHandler {
    public:
        explicit Handler(TestPage page) : page_(std::move(page)) {}
        bool Open(CefRefPtr<CefRequest>, bool& handle_request, CefRefPtr<CefCallback> callback) override
        {
            if (page_.fail) {
                handle_request = true;
                return false;
            }
            if (page_.delayed) {
                handle_request = false;
                int delay_ms = page_.delay_ms;
                std::thread([callback, delay_ms] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                    callback->Continue();
                }).detach();
                return true;
            }
            handle_request = true;
            return true;
        }
        void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString& redirect) override
        {
            if (page_.error != ERR_NONE) {
                response->SetError(page_.error);
                return;
            }
            response->SetStatus(page_.status);
            response->SetMimeType(page_.mime);
            if (!page_.disposition.empty()) response->SetHeaderByName("Content-Disposition", page_.disposition, true);
            if (!page_.set_cookie.empty()) response->SetHeaderByName("Set-Cookie", page_.set_cookie, true);
            length = static_cast<int64_t>(page_.body.size());
            redirect = page_.redirect;
        }
        bool Read(void* out, int to_read, int& bytes_read, CefRefPtr<CefResourceReadCallback>) override
        {
            size_t n = std::min(static_cast<size_t>(to_read), page_.body.size() - offset_);
            std::memcpy(out, page_.body.data() + offset_, n);
            offset_ += n;
            bytes_read = static_cast<int>(n);
            return n > 0;
        }
        void Cancel() override {}

    private:
        TestPage page_;
        size_t offset_ = 0;
        IMPLEMENT_REFCOUNTING(Handler);
    };

    std::mutex mutex_;
    std::map<std::string, TestPage> pages_;
    std::vector<SeenRequest> seen_;
    IMPLEMENT_REFCOUNTING(TestPageFactory);
};

}  // namespace engine_kit_test

#endif
