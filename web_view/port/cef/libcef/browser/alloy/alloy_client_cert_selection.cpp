/*
 * Turns a server's certificate request into a single answer to its delegate.
 * SelectClientCertificate checks the refused set first, then wraps the delegate in a callback
 * object and hands that to the request handler. Whichever of Select, Cancel, Ignore or the
 * destructor comes first takes the delegate out, and later calls find null and return. The three
 * methods pass a static step to RunOnUi that works on copies, so it can run after the callback
 * object is gone. The refused set is one per process and is not split by browser.
 */
#include "port/cef/libcef/browser/alloy/alloy_client_cert_selection.h"

#include <cstdlib>
#include <set>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "cert_mgr_adapter.h"
#include "include/cef_command_line.h"
#include "include/cef_task.h"
#include "mivo_adapter_helper.h"
#include "port/cef/libcef/browser/alloy/alloy_ssl_platform_key.h"
#include "port/cef/libcef/browser/alloy/alloy_ssl_platform_key_mivo.h"

namespace {

// Guards Denied(), which does no locking itself: take it before the call and hold it while the set
// is in use.
std::mutex g_denied_lock;
std::set<std::string>& Denied()
{
    // Allocated once and not freed, so a callback released late in process exit can still record
    // its refusal.
    static auto* denied = new std::set<std::string>;
    return *denied;
}

// Must give the same text as host_and_port in the request info, since RunCancelNow stores this
// form and SelectClientCertificate looks up the other: "example.com" and 443 give
// "example.com:443".
std::string Key(const std::string& host, int port) { return host + ":" + std::to_string(port); }

// Empty until SetUiRunnerForTesting fills it; RunOnUi takes an empty one as the sign to use the
// framework's threads.
alloy::UiRunner& Runner()
{
    static alloy::UiRunner runner;
    return runner;
}

void RunOnUi(const char* task_name, std::function<void()> step)
{
    // A runner that is set comes first, even on the UI thread, and decides itself when the step
    // runs.
    if (Runner()) {
        Runner()(task_name, std::move(step));
    } else if (CefCurrentlyOn(TID_UI)) {
        step();
    } else if (!CefPostTask(TID_UI, step)) {
        // The framework is gone: the step's delegate is dropped, which
        // answers the request with no certificate.
        LOG(ERROR) << task_name << ": the UI thread is gone";
    }
}

// "user-api-version" as a decimal integer; -1 when absent or empty.
int AppApiVersion()
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (!command_line || !command_line->HasSwitch("user-api-version")) {
        LOG(ERROR) << "kMivoAppApiVersion not exist";
        return -1;
    }
    std::string text = command_line->GetSwitchValue("user-api-version").ToString();
    // At most nine digits keep the value within int for atoi (999999999 still fits). Text such as
    // "10a" or "-5" gives -1 too, which puts RunSelectNow on its file branch.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(text.c_str());
}

base::FilePath InModuleDirectory(const std::string& name)
{
    base::FilePath module;
    base::PathService::Get(base::DIR_MODULE, &module);
    return module.Append(name);
}

}  // namespace

CefSelectClientCertificateCallbackImpl::CefSelectClientCertificateCallbackImpl(
    std::unique_ptr<content::ClientCertificateDelegate> delegate, std::string host, int port)
    : delegate_(std::move(delegate)), host_(std::move(host)), port_(port)
{
}

CefSelectClientCertificateCallbackImpl::~CefSelectClientCertificateCallbackImpl()
{
    // TakeDelegate gives null once an answer was made, so only a callback released unanswered adds
    // its host and port to the refused set.
    if (Delegate delegate = TakeDelegate()) RunCancelNow(delegate, Key(host_, port_));
}

CefSelectClientCertificateCallbackImpl::Delegate CefSelectClientCertificateCallbackImpl::TakeDelegate()
{
    // Moving from a shared_ptr leaves it null. Under the lock, one of several racing answers gets
    // the delegate and the others get null.
    std::lock_guard<std::mutex> hold(lock_);
    return std::move(delegate_);
}

void CefSelectClientCertificateCallbackImpl::Select(const CefString& private_key_file, const CefString& cert_chain_file)
{
    Delegate delegate = TakeDelegate();
    if (!delegate) return;
    std::string first = private_key_file.ToString(), second = cert_chain_file.ToString();
    // Captures by value, because the step may run after this object is destroyed. The delegate is
    // a shared_ptr since std::function needs a copyable lambda.
    RunOnUi("DoSelect", [delegate, first, second] { RunSelectNow(delegate, first, second); });
}

void CefSelectClientCertificateCallbackImpl::Cancel()
{
    Delegate delegate = TakeDelegate();
    if (!delegate) return;
    // Built before posting: the step is static and has no access to host_ and port_.
    std::string key = Key(host_, port_);
    RunOnUi("DoCancel", [delegate, key] { RunCancelNow(delegate, key); });
}

void CefSelectClientCertificateCallbackImpl::Ignore()
{
    Delegate delegate = TakeDelegate();
    if (!delegate) return;
    RunOnUi("DoIgnore", [delegate] { RunIgnoreNow(delegate); });
}

void CefSelectClientCertificateCallbackImpl::RunIgnoreNow(const Delegate& delegate)
{
    LOG(INFO) << "CefSelectClientCertificateCallbackImpl::RunIgnoreNow";
    // Same answer to the delegate as a cancel, but nothing is recorded, so the next request from
    // this host asks the handler again.
    delegate->ContinueWithCertificate(nullptr, nullptr);
}

void CefSelectClientCertificateCallbackImpl::RunCancelNow(const Delegate& delegate, const std::string& key)
{
    LOG(INFO) << "CefSelectClientCertificateCallbackImpl::RunCancelNow";
    {
        std::lock_guard<std::mutex> hold(g_denied_lock);
        // Recorded before the delegate is answered, so a new request set off by the answer already
        // finds the refusal. The inner block ends first, so the delegate does not run under the
        // lock.
        Denied().insert(key);
    }
    delegate->ContinueWithCertificate(nullptr, nullptr);
}

// Every early return drops the delegate unanswered: the request goes on
// without a certificate, and host:port is not refused.
void CefSelectClientCertificateCallbackImpl::RunSelectNow(const Delegate& delegate, const std::string& first,
                                                          const std::string& second)
{
    LOG(INFO) << "CefSelectClientCertificateCallbackImpl::RunSelectNow";
    // From version 10 on, first is a certificate-manager URI and second is not used. Below that,
    // and for -1, first names the key file and second the chain file.
    const bool uri = AppApiVersion() >= 10;
    std::vector<std::shared_ptr<net::X509Certificate>> certs;
    if (uri) {
        auto adapter = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetRootCertDataAdapter();
        if (!adapter) {
            LOG(ERROR) << "RunSelectNow: root cert data adapter is null";
            return;
        }
        std::vector<uint8_t> uri_data(first.begin(), first.end());
        // The adapter gets a bare pointer with no length, so the URI needs its terminating zero.
        uri_data.push_back(0);
        std::vector<uint8_t> data(adapter->GetAppCertMaxSize(), 0);
        // Goes in as the capacity of data and comes back as the length written. The test below
        // rejects a length above the capacity, which would make the string constructor read past
        // the buffer.
        uint32_t len = static_cast<uint32_t>(data.size());
        if (adapter->GetAppCert(uri_data.data(), data.data(), &len) != 0 || len == 0 || len > data.size()) {
            LOG(ERROR) << "RunSelectNow: get app cert failed";
            return;
        }
        certs = net::X509Certificate::CreateCertificateListFromBytes(
            std::string(reinterpret_cast<char*>(data.data()), len), net::X509Certificate::FORMAT_AUTO);
    } else {
        std::string text;
        if (!base::ReadFileToString(InModuleDirectory(second), &text)) {
            LOG(ERROR) << "RunSelectNow: read cert file to string failed";
            return;
        }
        certs = net::X509Certificate::CreateCertificateListFromBytes(text, net::X509Certificate::FORMAT_AUTO);
    }
    if (certs.empty()) {
        LOG(ERROR) << "RunSelectNow: certs list is empty";
        return;
    }
    std::vector<std::string> chain;
    // Keeps the order of the input. The first certificate becomes the leaf and the rest its
    // intermediates, so the file or adapter data must start with the client's own certificate.
    for (const auto& cert : certs) chain.push_back(cert->cert_der());
    std::shared_ptr<net::X509Certificate> leaf = net::X509Certificate::CreateFromDERCertChain(chain);
    std::shared_ptr<net::ThreadedSSLPrivateKey> key;
    if (uri) {
        // Holds just the URI; no key bytes are loaded here, and each signature is asked of the
        // adapter later.
        key = net::WrapSSLPlatformKey(std::make_unique<net::CertManagerPlatformKey>(first));
    } else {
        std::string der;
        if (!base::ReadFileToString(InModuleDirectory(first), &der)) {
            LOG(ERROR) << "RunSelectNow: private key file to string failed";
            return;
        }
        key = net::WrapEvpPrivateKeyDer(der);  // logs its own failures
    }
    // Certificate and key go to the delegate together or not at all.
    if (!leaf || !key) return;
    delegate->ContinueWithCertificate(leaf, key);
}

namespace alloy {

void SelectClientCertificate(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequestHandler> handler,
                             const net::SSLCertRequestInfo& info,
                             std::unique_ptr<content::ClientCertificateDelegate> delegate)
{
    LOG(INFO) << "AlloyContentBrowserClient::SelectClientCertificate";
    bool denied;
    {
        std::lock_guard<std::mutex> hold(g_denied_lock);
        // Copied to a local so that the lock is free again before the delegate or the handler is
        // called.
        denied = Denied().count(info.host_and_port) != 0;
    }
    if (denied) {
        LOG(INFO) << "AlloyContentBrowserClient::SelectClientCertificate is denied";
        delegate->ContinueWithCertificate(nullptr, nullptr);
        return;
    }
    if (!handler) {
        LOG(ERROR) << "AlloyContentBrowserClient::SelectClientCertificate get handler failed.";
        delegate->ContinueWithCertificate(nullptr, nullptr);
        return;
    }
    // The last colon separates the port, so an IPv6 literal stays whole: "[::1]:8443" gives host
    // "[::1]" and port 8443.
    size_t colon = info.host_and_port.rfind(':');
    std::string host = info.host_and_port.substr(0, colon);
    int port = colon == std::string::npos ? 0 : std::atoi(info.host_and_port.c_str() + colon + 1);
    std::vector<CefString> key_types, issuers;
    for (int type : info.cert_key_types) {
        // Other types are left out of what the handler sees: 1, 2, 64 becomes "RSA", "ECDSA".
        if (type == 1) key_types.push_back("RSA");
        if (type == 64) key_types.push_back("ECDSA");
    }
    for (const auto& issuer : info.cert_authorities) issuers.push_back(issuer);
    // From here the callback owns the delegate, so this function must not answer it any more.
    CefRefPtr<CefSelectClientCertificateCallbackImpl> callback(
        new CefSelectClientCertificateCallbackImpl(std::move(delegate), host, port));
    // The result is only logged; the answer comes through the callback, during this call or later.
    // If the handler keeps no reference, the callback is destroyed when this function returns, and
    // that counts as a cancel.
    bool proceed = handler->OnSelectClientCertificate(browser, false, host, port, key_types, issuers, callback);
    LOG(INFO) << "AlloyContentBrowserClient::SelectClientCertificate end: prceed = " << proceed;
}

void ClearClientAuthenticationCache()
{
    LOG(INFO) << "CefRequestContextImpl::ClearClientAuthenticationCacheInternal";
    std::lock_guard<std::mutex> hold(g_denied_lock);
    // Callbacks still waiting are not touched: one cancelled after this adds its host and port
    // again.
    Denied().clear();
}

// Passing an empty runner brings back the framework's own threads.
void SetUiRunnerForTesting(UiRunner runner) { Runner() = std::move(runner); }

}  // namespace alloy
