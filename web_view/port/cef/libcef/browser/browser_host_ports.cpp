// The browser host's message ports: entangled pairs named by random
// handles, posted to the page's main frame, typed values both ways.
#include <map>
#include <set>
#include <string>

#include <openssl/rand.h>

#include "base/logging.h"
#include "include/cef_task.h"
#include "kit/browser_host_base.h"
#include "port/content/browser/message_port_provider_mivo.h"

namespace {

using blink::WebMessagePort;

// The engine's receiver of one port: values to the host's receiver on the
// port's sequence.
class WebMessageReceiverImpl : public WebMessagePort::MessageReceiver {
public:
    ~WebMessageReceiverImpl() override { LOG(INFO) << "WebMessageReceiverImpl destrory"; }
    // May be called again to swap the callback while the port stays attached. The lock is shared
    // with OnMessage, which runs on the port's own sequence.
    void SetOnMessageCallback(CefRefPtr<CefPortMessageReceiver> callback)
    {
        LOG(INFO) << "WebMessageReceiverImpl::SetOnMessageCallback ";
        std::lock_guard<std::mutex> guard(lock_);
        callback_ = callback;
    }
    bool OnMessage(WebMessagePort::Message message) override
    {
        LOG(INFO) << "OnMessage start";
        CefRefPtr<CefPortMessageReceiver> callback;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Copied under the lock and called after its release: std::mutex is not recursive, so
            // a callback that sets a new receiver from inside OnMessage would otherwise deadlock.
            callback = callback_;
        }
        // Without a callback the message is logged and dropped; it is not kept for a callback set
        // later.
        if (!callback) {
            LOG(ERROR) << "u should set callback to receive message";
            return true;
        }
        callback->OnMessage(ToCefValue(message));
        return true;
    }
    void OnPipeError() override {}

    // The kind number selects which field of the message is read. ConvertCefValueToBlinkMsg writes
    // the same numbers in the other direction, so the two switches must change together. A kind
    // with no case leaves the value as Create made it.
    static CefRefPtr<CefValue> ToCefValue(const WebMessagePort::Message& m)
    {
        CefRefPtr<CefValue> value = CefValue::Create();
        switch (m.kind) {
            case 1: value->SetBool(m.boolean); break;
            case 2: value->SetInt(static_cast<int32_t>(m.integer)); break;
            case 3: value->SetDouble(m.number); break;
            case 4: value->SetString(m.string); break;
            case 5: value->SetBinary(CefBinaryValue::Create(m.bytes.data(), m.bytes.size())); break;
            case 8: {
                CefRefPtr<CefDictionaryValue> error = CefDictionaryValue::Create();
                error->SetString("Error.name", m.error_name);
                error->SetString("Error.message", m.error_message);
                value->SetDictionary(error);
                break;
            }
            case 9: case 10: case 11: case 12: {
                CefRefPtr<CefListValue> list = CefListValue::Create();
                // The four list kinds share one loop, and n comes from the vector that belongs to
                // the kind. Kind 12 narrows its integers to 32 bits, as kind 2 does, because a CEF
                // integer value is 32 bits wide.
                size_t n = m.kind == 9 ? m.strings.size() : m.kind == 10 ? m.bools.size()
                         : m.kind == 11 ? m.doubles.size() : m.integers.size();
                for (size_t i = 0; i < n; ++i) {
                    if (m.kind == 9) list->SetString(i, m.strings[i]);
                    if (m.kind == 10) list->SetBool(i, m.bools[i]);
                    if (m.kind == 11) list->SetDouble(i, m.doubles[i]);
                    if (m.kind == 12) list->SetInt(i, static_cast<int32_t>(m.integers[i]));
                }
                value->SetList(list);
                break;
            }
            default: break;
        }
        return value;
    }

private:
    std::mutex lock_;
    CefRefPtr<CefPortMessageReceiver> callback_;
};

// The tables of one host. pairs is keyed by two numeric handles; the other tables use the same
// handles as decimal text, which is also the form callers pass. transferred holds the handles
// already posted to the page.
struct PortTables {
    std::map<std::pair<uint64_t, uint64_t>, std::pair<WebMessagePort, WebMessagePort>> pairs;
    std::set<std::string> transferred;
    std::map<std::string, WebMessagePort::Runner> runners;
    std::map<std::string, std::shared_ptr<WebMessageReceiverImpl>> receivers;
};

// Gives out a shared_ptr copy, so a method keeps its tables until it returns even if
// ClearAllMessagePorts resets the slot meanwhile.
std::shared_ptr<PortTables> TablesOf(std::shared_ptr<void>& slot)
{
    if (!slot) slot = std::make_shared<PortTables>();
    return std::static_pointer_cast<PortTables>(slot);
}

// The first port whose key names the handle, first port before second.
WebMessagePort* FindPort(PortTables& tables, const std::string& handle)
{
    // Handles are text and keys are numbers, hence the walk over the pairs. The result points into
    // the map: adding other pairs does not move it, erasing its own pair ends it.
    for (auto& entry : tables.pairs) {
        if (std::to_string(entry.first.first) == handle) return &entry.second.first;
        if (std::to_string(entry.first.second) == handle) return &entry.second.second;
    }
    return nullptr;
}

// The reverse of ToCefValue. A null value or an unsupported type gives a default-made message with
// no kind set here.
WebMessagePort::Message ConvertCefValueToBlinkMsg(CefRefPtr<CefValue> value)
{
    WebMessagePort::Message m;
    if (!value) return m;
    LOG(INFO) << "ConvertCefValueToBlinkMsg type:" << value->GetType();
    switch (value->GetType()) {
        case VTYPE_BOOL: m.kind = 1; m.boolean = value->GetBool(); break;
        case VTYPE_INT: m.kind = 2; m.integer = value->GetInt(); break;
        case VTYPE_DOUBLE: m.kind = 3; m.number = value->GetDouble(); break;
        case VTYPE_STRING: m.kind = 4; m.string = value->GetString().ToString(); break;
        case VTYPE_BINARY: {
            m.kind = 5;
            CefRefPtr<CefBinaryValue> binary = value->GetBinary();
            m.bytes.resize(binary ? binary->GetSize() : 0);
            // Bytes stay empty for a null or empty binary, and this check then keeps GetData from
            // being called on a null pointer.
            if (!m.bytes.empty()) binary->GetData(m.bytes.data(), m.bytes.size(), 0);
            break;
        }
        // A dictionary is read as an error: the two Error keys are carried over and other keys are
        // left out.
        case VTYPE_DICTIONARY: {
            m.kind = 8;
            CefRefPtr<CefDictionaryValue> dict = value->GetDictionary();
            if (dict && dict->HasKey("Error.name")) m.error_name = dict->GetString("Error.name").ToString();
            if (dict && dict->HasKey("Error.message")) m.error_message = dict->GetString("Error.message").ToString();
            break;
        }
        case VTYPE_LIST: {
            CefRefPtr<CefListValue> list = value->GetList();
            // The first element chooses the kind for the whole list: 3, 4 gives kind 12 with both
            // integers. A null or empty list counts as VTYPE_INVALID, which logs and leaves the
            // kind unset.
            CefValueType first = list && list->GetSize() > 0 ? list->GetType(0) : VTYPE_INVALID;
            size_t n = list ? list->GetSize() : 0;
            if (first == VTYPE_BOOL) {
                m.kind = 10;
                for (size_t i = 0; i < n; ++i) m.bools.push_back(list->GetBool(i));
            } else if (first == VTYPE_INT) {
                m.kind = 12;
                for (size_t i = 0; i < n; ++i) m.integers.push_back(list->GetInt(i));
            } else if (first == VTYPE_DOUBLE) {
                m.kind = 11;
                for (size_t i = 0; i < n; ++i) m.doubles.push_back(list->GetDouble(i));
            } else if (first == VTYPE_STRING) {
                m.kind = 9;
                for (size_t i = 0; i < n; ++i) m.strings.push_back(list->GetString(i).ToString());
            } else {
                LOG(ERROR) << "Only support string, bool, int, double";
            }
            break;
        }
        default: LOG(ERROR) << "Not support type:" << value->GetType(); break;
    }
    return m;
}

uint64_t RandomHandle()
{
    uint64_t n = 0;
    // RAND_bytes returns 1 on success. If it fails for both handles they are both 0, and
    // CreateWebMessagePorts rejects the equal pair and tries again.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&n), sizeof(n)) != 1) n = 0;
    return n;
}

}  // namespace

// Appends two decimal handles to ports without clearing it first. Nothing is appended when the
// host is closed, the new pair is not valid or the attempts run out, so the caller has to look at
// the size.
void CefBrowserHostBase::CreateWebMessagePorts(std::vector<std::string>& ports)
{
    if (is_closed()) {
        LOG(ERROR) << "CreateWebMessagePorts web_contents its null";
        return;
    }
    std::shared_ptr<PortTables> tables = TablesOf(message_ports_);
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::pair<WebMessagePort, WebMessagePort> pair = WebMessagePort::CreatePair();
        if (!pair.first.IsValid() || !pair.second.IsValid()) {
            LOG(ERROR) << "CreateWebMessagePorts size wrong";
            return;
        }
        std::pair<uint64_t, uint64_t> key(RandomHandle(), RandomHandle());
        // Two equal halves would make one handle name both ports. The pair made in this round is
        // dropped and the next round creates another, five rounds at most.
        if (key.first == key.second || tables->pairs.count(key)) continue;
        tables->pairs.emplace(key, std::move(pair));
        ports.push_back(std::to_string(key.first));
        ports.push_back(std::to_string(key.second));
        return;
    }
}

void CefBrowserHostBase::PostWebMessage(const std::string& message, const std::vector<std::string>& ports,
                                        const std::string& target_uri)
{
    if (is_closed()) {
        LOG(ERROR) << "PostWebMessage web_contents its null";
        return;
    }
    std::shared_ptr<PortTables> tables = TablesOf(message_ports_);
    // Runs to its end before the second loop moves anything: one handle that was already posted
    // refuses the whole call and leaves the other ports in place.
    for (const std::string& handle : ports) {
        if (tables->transferred.count(handle)) {
            LOG(ERROR) << "This port has alrady send to h5, can not post again.";
            return;
        }
    }
    std::vector<WebMessagePort> sending;
    for (const std::string& handle : ports) {
        LOG(INFO) << "PostWebMessage port:" << handle;
        for (auto& entry : tables->pairs) {
            WebMessagePort* port = nullptr;
            if (std::to_string(entry.first.first) == handle) port = &entry.second.first;
            if (std::to_string(entry.first.second) == handle) port = &entry.second.second;
            if (!port) continue;
            tables->transferred.insert(handle);
            // The moved-from port object stays in its pair, so the entry remains and the peer
            // handle can still be found by FindPort.
            sending.push_back(std::move(*port));
        }
    }
    // Handles that match no port are skipped; when none matched, the message is not posted either.
    if (sending.empty()) return;
    // "*" is any origin (empty); another target must be the page's own origin.
    std::string origin;
    if (target_uri != "*" && !target_uri.empty()) {
        size_t scheme = target_uri.find("://");
        size_t end = scheme == std::string::npos ? std::string::npos : target_uri.find_first_of("/?#", scheme + 3);
        origin = target_uri.substr(0, end);
    }
    content::MessagePortProvider::MivoPostMessageToFrame(this, "", origin, message, std::move(sending));
}

void CefBrowserHostBase::PostPortMessage(const std::string& handle, CefRefPtr<CefValue> message)
{
    if (is_closed()) {
        LOG(ERROR) << "GetWebContents null";
        return;
    }
    std::shared_ptr<PortTables> tables = TablesOf(message_ports_);
    WebMessagePort::Message blink_message = ConvertCefValueToBlinkMsg(message);
    WebMessagePort* port = FindPort(*tables, handle);
    if (!port) return;
    if (!port->CanPostMessage()) {
        LOG(ERROR) << "port can not post messsage";
        return;
    }
    port->PostMessage(std::move(blink_message));
}

void CefBrowserHostBase::SetPortMessageCallback(const std::string& handle, CefRefPtr<CefPortMessageReceiver> receiver)
{
    if (is_closed()) {
        LOG(ERROR) << "GetWebContents null";
        return;
    }
    std::shared_ptr<PortTables> tables = TablesOf(message_ports_);
    WebMessagePort::Runner runner;
    // A handle keeps the runner and the receiver object of its first call, so a later call swaps
    // the callback while messages keep arriving through the same runner.
    auto runner_it = tables->runners.find(handle);
    if (runner_it != tables->runners.end()) {
        runner = runner_it->second;
    } else {
        // A pool sequence: never the UI thread.
        runner = [](std::function<void()> task) { CefPostTask(TID_FILE_USER_VISIBLE, std::move(task)); };
    }
    std::shared_ptr<WebMessageReceiverImpl> impl;
    auto receiver_it = tables->receivers.find(handle);
    impl = receiver_it != tables->receivers.end() ? receiver_it->second : std::make_shared<WebMessageReceiverImpl>();
    // Set before SetReceiver, so a message delivered right after attaching already finds its
    // callback.
    impl->SetOnMessageCallback(receiver);
    if (WebMessagePort* port = FindPort(*tables, handle)) {
        if (port->HasReceiver()) port->ClearReceiver();
        port->SetReceiver(impl, runner);
    }
    tables->runners[handle] = runner;
    tables->receivers[handle] = impl;
}

void CefBrowserHostBase::ClosePort(const std::string& handle)
{
    LOG(INFO) << "ClosePort ClosePort";
    // A closed host is logged but does not end the call: the tables are still cleaned up.
    if (is_closed()) LOG(ERROR) << "ClosePort GetWebContents null";
    std::shared_ptr<PortTables> tables = TablesOf(message_ports_);
    for (auto it = tables->pairs.begin(); it != tables->pairs.end(); ++it) {
        if (std::to_string(it->first.first) == handle) {
            it->second.first.Close();
        } else if (std::to_string(it->first.second) == handle) {
            it->second.second.Close();
        } else {
            continue;
        }
        // The pair goes as a whole, so closing one port also makes FindPort return null for its
        // peer's handle. erase invalidates the iterator, hence the break straight after it.
        tables->pairs.erase(it);
        break;
    }
    tables->receivers.erase(handle);
    tables->runners.erase(handle);
    tables->transferred.erase(handle);
    LOG(INFO) << "ClosePort end";
}

void CefBrowserHostBase::ClearAllMessagePorts()
{
    LOG(INFO) << "clear all message ports";
    // Drops the host's reference. The next call that needs tables starts with empty ones, so
    // earlier handles match nothing.
    message_ports_.reset();
}
