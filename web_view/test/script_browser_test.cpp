// Script results over the real headless browser: the page's values reach
// the host's callback on a thread-pool thread as PexaValues, and the result
// entries are gone afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "kit/browser_host_base.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "pexa_script_values.h"
#include "support/run_loop.h"
#include "support/test_pages.h"
#include "support/test_root.h"

namespace {

using MIVO::Pexa::PexaDelegate;
using MIVO::Pexa::PexaValue;
using Type = PexaValue::Type;

class ScriptEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        web_view_test::Root();
        InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
        pages = new engine_kit_test::TestPageFactory();
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "script.test.invalid", pages));
    }
    void TearDown() override
    {
        pages = nullptr;
        CefShutdown();
    }
    static CefRefPtr<engine_kit_test::TestPageFactory> pages;
};

CefRefPtr<engine_kit_test::TestPageFactory> ScriptEnvironment::pages;

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ScriptEnvironment);

using web_view_test::RunUntil;

class RecordingValueCallback : public MIVO::Pexa::PexaScriptValueCallback {
public:
    void OnReceiveValue(std::shared_ptr<PexaValue> value) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = value;
        thread_ = std::this_thread::get_id();
    }
    std::shared_ptr<PexaValue> value()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    std::thread::id thread()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return thread_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<PexaValue> value_;
    std::thread::id thread_;
};

class ScriptBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static char surface[1];
        MIVO::Pexa::PexaCreateInfo info;
        info.width = 360;
        info.height = 640;
        info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        CreatePexa(info, pexa_);
        ASSERT_TRUE(pexa_);
        pexa_->GetPreference()->PutJavaScriptEnabled(true);
        delegate_ = std::dynamic_pointer_cast<PexaDelegate>(pexa_->GetDelegate());
        ASSERT_TRUE(delegate_);
        ASSERT_TRUE(RunUntil([&] { return delegate_->GetHandlerDelegate()->GetBrowser() != nullptr; }));
    }
    void TearDown() override
    {
        delegate_.reset();
        if (pexa_) pexa_->OnDestroy();
        pexa_.reset();
        RunUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    std::shared_ptr<PexaValue> Run(const std::string& code)
    {
        auto callback = std::make_shared<RecordingValueCallback>();
        delegate_->ExecuteJavaScript(code, callback, false);
        EXPECT_TRUE(RunUntil([&] { return callback->value() != nullptr; })) << code;
        return callback->value();
    }

    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa_;
    std::shared_ptr<PexaDelegate> delegate_;
};

TEST_F(ScriptBrowserTest, FromAnotherThreadTheResultArrivesOnThePoolAndTheEntriesGo)
{
    auto first = std::make_shared<RecordingValueCallback>();
    auto second = std::make_shared<RecordingValueCallback>();
    std::thread caller([&] {
        delegate_->ExecuteJavaScript("[1,\"a\"]", first, false);
        delegate_->ExecuteJavaScript("'b'", second, false);
    });
    caller.join();
    ASSERT_TRUE(RunUntil([&] { return first->value() && second->value(); }));
    EXPECT_NE(first->thread(), std::this_thread::get_id());  // never the UI thread
    EXPECT_EQ(first->value()->GetType(), Type::STRINGARRAY);
    EXPECT_EQ(first->value()->GetStringArray(), std::vector<std::string>{"a"});
    EXPECT_EQ(second->value()->GetString(), "b");
    EXPECT_TRUE(RunUntil([&] { return delegate_->PendingJavaScriptCallbacks() == 0; }));
}

TEST_F(ScriptBrowserTest, PageValuesBecomeHostValues)
{
    std::shared_ptr<PexaValue> v = Run("[]");
    EXPECT_EQ(v->GetType(), Type::STRINGARRAY);
    EXPECT_TRUE(v->GetStringArray().empty());
    v = Run("[1, 2, 3]");
    EXPECT_EQ(v->GetType(), Type::INT64ARRAY);
    EXPECT_EQ(v->GetInt64Array(), (std::vector<int64_t>{1, 2, 3}));
    v = Run("[true, 1.5]");
    EXPECT_EQ(v->GetType(), Type::DOUBLEARRAY);
    EXPECT_EQ(v->GetDoubleArray(), std::vector<double>{1.5});
    EXPECT_EQ(Run("2.5")->GetDouble(), 2.5);
    EXPECT_EQ(Run("7")->GetInt(), 7);
    EXPECT_TRUE(Run("true")->GetBoolean());
    v = Run("({'Error.name': 'TypeError', 'Error.message': 'bad'})");
    EXPECT_EQ(v->GetType(), Type::ERROR);
    EXPECT_EQ(v->GetErrorName(), "TypeError");
    EXPECT_EQ(v->GetErrorDescription(), "bad");
    v = Run("({})");
    EXPECT_EQ(v->GetType(), Type::ERROR);
    EXPECT_EQ(v->GetErrorName(), "");
    EXPECT_EQ(Run("undefined")->GetType(), Type::NONE);
    EXPECT_EQ(Run("throw new Error('x')")->GetType(), Type::NONE);
}

std::string UserAgentOf(const std::string& url)
{
    std::string agent;
    for (const engine_kit_test::SeenRequest& seen : ScriptEnvironment::pages->seen()) {
        if (seen.url != url) continue;
        auto it = seen.headers.find("User-Agent");
        if (it != seen.headers.end()) agent = it->second.ToString();
    }
    return agent;
}

TEST_F(ScriptBrowserTest, ANewUserAgentCoversGoingBack)
{
    const std::string first = "https://script.test.invalid/first";
    const std::string second = "https://script.test.invalid/second";
    ScriptEnvironment::pages->Add(first, {"text/html", "<p>first</p>"});
    ScriptEnvironment::pages->Add(second, {"text/html", "<p>second</p>"});
    ASSERT_EQ(delegate_->Load(first), 0);
    ASSERT_TRUE(RunUntil([&] { return !UserAgentOf(first).empty() && delegate_->PageLoadProgress() == 100; }));
    ASSERT_EQ(delegate_->Load(second), 0);
    ASSERT_TRUE(RunUntil([&] { return !UserAgentOf(second).empty() && delegate_->PageLoadProgress() == 100; }));
    delegate_->GetHostBase()->SetUserAgent("MivoAgent/2.0");
    delegate_->NavigateBack();
    EXPECT_TRUE(RunUntil([&] { return UserAgentOf(first) == "MivoAgent/2.0"; })) << UserAgentOf(first);
}

}  // namespace
