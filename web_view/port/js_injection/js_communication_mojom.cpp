/*
 * Packs the injection calls into pickles and reads them back. A pickle carries no field names, so
 * each encoder and its decoder must agree on the fields and their order. Decoders check the
 * ordinal first, then the pickle, then each field, and finally that no bytes remain, so both
 * truncated and overlong payloads are refused.
 */
#include "port/js_injection/js_communication_mojom.h"

#include "base/pickle.h"

namespace js_injection {
namespace mojom {

namespace {

mojo::Message FromPickle(uint32_t ordinal, const base::Pickle& pickle)
{
    mojo::Message message;
    message.name = ordinal;
    const uint8_t* bytes = static_cast<const uint8_t*>(pickle.data());
    // The bytes are copied, so the message does not depend on the pickle, which is a local of the
    // encoder.
    message.payload.assign(bytes, bytes + pickle.size());
    return message;
}

bool ToPickle(const mojo::Message& message, base::Pickle* out)
{
    *out = base::Pickle(reinterpret_cast<const char*>(message.payload.data()), message.payload.size());
    return out->is_valid();
}

}  // namespace

mojo::Message EncodeSetJsObjects()
{
    base::Pickle pickle;
    pickle.WriteInt(0);  // no page objects in this system
    return FromPickle(kSetJsObjects, pickle);
}

mojo::Message EncodeScript(Ordinal ordinal, const DocumentStartJavaScript& script)
{
    base::Pickle pickle;
    pickle.WriteInt(script.script_id);
    pickle.WriteString16(script.script);
    const std::vector<OriginMatcher::Rule>& rules = script.matcher.rules();
    pickle.WriteInt(static_cast<int>(rules.size()));
    for (const OriginMatcher::Rule& rule : rules) {
        // The flag says whether rule parts follow, so it is the inverse of match_all. A match-all
        // rule is the flag false alone; a rule for https, example.com and 443 is the flag true and
        // then those three values.
        pickle.WriteBool(!rule.match_all);
        if (rule.match_all) continue;
        pickle.WriteString(rule.scheme);
        pickle.WriteString(rule.host_pattern);
        pickle.WriteInt(rule.port);
    }
    return FromPickle(ordinal, pickle);
}

mojo::Message EncodeRemove(Ordinal ordinal, int32_t script_id)
{
    base::Pickle pickle;
    pickle.WriteInt(script_id);
    return FromPickle(ordinal, pickle);
}

bool DecodeSetJsObjects(const mojo::Message& message)
{
    base::Pickle pickle;
    if (message.name != kSetJsObjects || !ToPickle(message, &pickle)) return false;
    base::PickleIterator it(pickle);
    int count = -1;
    // Only an explicit count of 0 with nothing after it passes.
    return it.ReadInt(&count) && count == 0 && it.RemainingBytes() == 0;
}

bool DecodeScript(const mojo::Message& message, DocumentStartJavaScript* out)
{
    base::Pickle pickle;
    // Both add calls share this layout, and the decoded struct does not say which one it was; the
    // caller has to look at message.name.
    if ((message.name != kAddDocumentStartScript && message.name != kAddDocumentEndScript) ||
        !ToPickle(message, &pickle)) {
        return false;
    }
    base::PickleIterator it(pickle);
    DocumentStartJavaScript script;
    size_t count = 0;
    if (!it.ReadInt(&script.script_id) || !it.ReadString16(&script.script) || !it.ReadLength(&count)) return false;
    // Nothing is reserved from the count, so one larger than the data simply ends at the first
    // failed read.
    for (size_t i = 0; i < count; ++i) {
        bool present = false;
        if (!it.ReadBool(&present)) return false;
        std::string scheme, host;
        int32_t port = -1;
        if (present && (!it.ReadString(&scheme) || !it.ReadString(&host) || !it.ReadInt(&port))) return false;
        // For a match-all rule the parts keep their defaults, empty strings and port -1. One
        // refused rule rejects the whole message.
        if (!script.matcher.AddRuleFromParts(!present, scheme, host, port)) return false;
    }
    // The result is handed over only past this check, so a rejected message leaves the caller's
    // struct untouched.
    if (it.RemainingBytes() != 0) return false;
    *out = std::move(script);
    return true;
}

bool DecodeRemove(const mojo::Message& message, int32_t* script_id)
{
    base::Pickle pickle;
    if ((message.name != kRemoveDocumentStartScript && message.name != kRemoveDocumentEndScript) ||
        !ToPickle(message, &pickle)) {
        return false;
    }
    base::PickleIterator it(pickle);
    // Reads straight into the caller's variable, which may therefore have changed even when
    // trailing bytes make the result false.
    return it.ReadInt(script_id) && it.RemainingBytes() == 0;
}

}  // namespace mojom
}  // namespace js_injection
