// The web-state record without a browser: entries restored into a
// controller without a page are only kept, so a record's reading can be
// checked entry by entry.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/pickle.h"
#include "port/cef/libcef/browser/navigation_state_serializer.h"

namespace {

using content::NavigationController;
using content::NavigationEntry;

// Collects error lines for as long as it lives. The log sink is one for the whole process, so two
// of these at once would replace each other.
class ErrorLines {
public:
    ErrorLines()
    {
        // The sink holds this, so the destructor must clear it before the members are gone. Lines
        // can come from another thread, hence the lock.
        logging::SetLogSink([this](logging::LogSeverity severity, const char*, int, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (severity == logging::LOGGING_ERROR) lines_.push_back(text);
        });
    }
    ~ErrorLines() { logging::SetLogSink(nullptr); }
    // Hands over the collected lines and leaves the list empty, so each check sees just what was
    // logged since the last one.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> lines;
        lines.swap(lines_);
        return lines;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Builds an entry whose fields are set to recognisable values, so that one lost in writing or
// reading shows up as a difference. The URL and referrer go in through the page state and not
// through setters of their own.
std::unique_ptr<NavigationEntry> Entry(const std::string& url, const std::u16string& title)
{
    std::unique_ptr<NavigationEntry> e = NavigationEntry::Create();
    content::FrameState top;
    top.url = url;
    top.referrer = {"https://ref.test.invalid/", content::kReferrerPolicyOrigin};
    e->SetPageState(content::PageState::CreateFromFrame(top), nullptr);
    e->SetTitle(title);
    e->SetMethod("POST");
    e->SetOriginalRequestURL(url + "?first");
    e->SetTimestamp(INT64_C(13300000000000000));
    e->SetHttpStatusCode(203);
    return e;
}

// Writes a record of count entries with index selected, by restoring them into a controller
// without a page and serializing that. An empty result means the writer gave no value, which
// callers check before they patch bytes.
std::vector<uint8_t> Record(int count, int index)
{
    NavigationController source(nullptr);
    std::vector<std::unique_ptr<NavigationEntry>> entries;
    for (int i = 0; i < count; ++i) {
        // The digit is made by adding i to '0', so this suits up to ten entries. Entry 2 gets the
        // title t, the wide character and 2.
        entries.push_back(Entry("https://p.test.invalid/" + std::to_string(i), u"t\u4e2d" + std::u16string(1, u'0' + i)));
    }
    source.Restore(index, content::RestoreType::kRestored, &entries);
    CefRefPtr<CefBinaryValue> value = NavigationStateSerializer::WriteNavigationEntries(source);
    if (!value) return {};
    std::vector<uint8_t> bytes(value->GetSize());
    value->GetData(bytes.data(), bytes.size(), 0);
    return bytes;
}

// Wraps the bytes in a binary value as an embedder would hand them over, so patched and shortened
// records take the same path as good ones.
bool Restore(const std::vector<uint8_t>& bytes, NavigationController* target)
{
    return NavigationStateSerializer::RestoreNavigationEntries(*target, CefBinaryValue::Create(bytes.data(), bytes.size()));
}

// Overwrites four bytes in place in the machine's byte order. There is no bounds check: offset + 4
// must lie within the vector. The tests use offset 0 for the payload size, 4 for the count and 8
// for the index.
void PutInt(std::vector<uint8_t>* bytes, size_t offset, int32_t value) { std::memcpy(bytes->data() + offset, &value, 4); }

// Three entries with the middle one selected, so count, index and position all differ and can't be
// mistaken for one another.
TEST(NavigationStateTest, RecordKeepsEveryFieldAndTheIndex)
{
    std::vector<uint8_t> bytes = Record(3, 1);
    ASSERT_FALSE(bytes.empty());
    int32_t count, index;
    std::memcpy(&count, bytes.data() + 4, 4);
    std::memcpy(&index, bytes.data() + 8, 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(index, 1);

    NavigationController target(nullptr);
    ASSERT_TRUE(Restore(bytes, &target));
    ASSERT_EQ(target.GetEntryCount(), 3);
    EXPECT_EQ(target.GetLastCommittedEntryIndex(), 1);
    // Looks at the last entry and not the selected one, which shows that the whole list was read
    // and not just the current page.
    NavigationEntry* e = target.GetEntryAtIndex(2);
    // The URL and the referrer come from the page state.
    EXPECT_EQ(e->GetURL(), "https://p.test.invalid/2");
    EXPECT_EQ(e->GetReferrer().url, "https://ref.test.invalid/");
    EXPECT_EQ(e->GetReferrer().policy, content::kReferrerPolicyOrigin);
    EXPECT_EQ(e->GetTitle(), u"t\u4e2d2");
    EXPECT_TRUE(e->GetHasPostData());
    EXPECT_EQ(e->GetOriginalRequestURL(), "https://p.test.invalid/2?first");
    EXPECT_EQ(e->GetTimestamp(), INT64_C(13300000000000000));
    EXPECT_EQ(e->GetHttpStatusCode(), 203);
    // Written again, the same bytes.
    CefRefPtr<CefBinaryValue> again = NavigationStateSerializer::WriteNavigationEntries(target);
    ASSERT_TRUE(again);
    std::vector<uint8_t> rewritten(again->GetSize());
    again->GetData(rewritten.data(), rewritten.size(), 0);
    // Comparing whole records also covers fields that have no getter check above, and the order in
    // which they are written.
    EXPECT_EQ(rewritten, bytes);
}

// Uses one target for every refused record, so the zero count near the end shows that none of them
// left entries behind, not even one that failed partway through.
TEST(NavigationStateTest, RefusedRecordsLogTheirReason)
{
    ErrorLines log;
    std::vector<uint8_t> good = Record(2, 0);
    ASSERT_FALSE(good.empty());
    NavigationController target(nullptr);

    EXPECT_FALSE(NavigationStateSerializer::RestoreNavigationEntries(target, nullptr));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"web state is nullptr."});
    EXPECT_FALSE(Restore({}, &target));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"web state size invalid."});

    // Any cut leaves a payload size that no longer fits.
    for (size_t cut = 1; cut <= 40; ++cut) {
        // The stored payload size still describes the full record, so each shorter copy
        // contradicts it and is refused before any entry is read.
        std::vector<uint8_t> shorter(good.begin(), good.end() - cut);
        EXPECT_FALSE(Restore(shorter, &target)) << cut;
        EXPECT_EQ(log.Take(), std::vector<std::string>{"web state size invalid."}) << cut;
    }
    // A payload size lowered to match a cut inside the second entry.
    std::vector<uint8_t> inside(good.begin(), good.end() - 20);
    // The payload size excludes its own four bytes, hence size - 4. With the size made to agree,
    // that check passes and the failure comes from reading the entry, which gives the other
    // message.
    PutInt(&inside, 0, static_cast<int32_t>(inside.size() - 4));
    EXPECT_FALSE(Restore(inside, &target));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"restore navigation entry failed."});

    struct Case {
        int32_t count, index;
        const char* log;
    } cases[] = {
        {2, 2, "web state size invalid."},      // index equal to the count
        {2, -2, "web state size invalid."},     // below -1 would select nothing
        {100000, 0, "restore navigation entry failed."},  // more entries than bytes
    };
    // Each case starts from a fresh copy of the good record and changes the count and index alone,
    // so the message can be put down to those two numbers.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        PutInt(&bytes, 4, c.count);
        PutInt(&bytes, 8, c.index);
        EXPECT_FALSE(Restore(bytes, &target)) << c.count << " " << c.index;
        EXPECT_EQ(log.Take(), std::vector<std::string>{c.log}) << c.count << " " << c.index;
    }
    EXPECT_EQ(target.GetEntryCount(), 0);  // nothing was restored

    std::vector<uint8_t> first = good;
    // The lowest index that is accepted. It marks no entry as selected, yet both entries are still
    // restored.
    PutInt(&first, 8, -1);
    EXPECT_TRUE(Restore(first, &target));
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(target.GetEntryCount(), 2);
}

TEST(NavigationStateTest, EntryWithoutPageStateTakesTheStoredReferrerWithAValidPolicy)
{
    // An empty page state, and one that does not decode.
    struct Case {
        std::string page_state;
        int policy;
    };
    // Policy 3 is kept, while 9 and -1 fall outside the valid range and become the default. Both
    // kinds of page state are tried with a good and a bad policy.
    for (const Case& c : {Case{"", 9}, Case{"", -1}, Case{"", 3}, Case{"not a page state", 9},
                          Case{"not a page state", 3}}) {
        SCOPED_TRACE(c.page_state);
        const std::string& page_state = c.page_state;
        int policy = c.policy;
        // Written by hand because a pickle has no field names: the reader takes values by position
        // and type, so these writes must stay in the reader's order. The first two are the entry
        // count and the selected index, and the rest make up one entry.
        base::Pickle p;
        p.WriteInt(1);
        p.WriteInt(0);
        p.WriteString("https://x.test.invalid/");
        p.WriteString("https://shown.test.invalid/");
        p.WriteString("https://ref.test.invalid/");
        p.WriteInt(policy);
        p.WriteString16(u"title");
        p.WriteString(page_state);
        // No post data, which is why the method is expected to be GET below.
        p.WriteBool(false);
        p.WriteString("");
        p.WriteString("");
        // Read back as the flag for overriding the user agent.
        p.WriteBool(true);
        p.WriteInt64(5);
        p.WriteInt(200);
        NavigationController target(nullptr);
        ASSERT_TRUE(NavigationStateSerializer::RestoreNavigationEntries(target, CefBinaryValue::Create(p.data(), p.size())));
        NavigationEntry* e = target.GetEntryAtIndex(0);
        ASSERT_TRUE(e);
        // 3 comes back unchanged; 9 and -1 come back as kReferrerPolicyDefault. The stored
        // referrer URL is kept in either case.
        EXPECT_EQ(e->GetReferrer().policy, policy == 3 ? 3 : content::kReferrerPolicyDefault) << policy;
        EXPECT_EQ(e->GetReferrer().url, "https://ref.test.invalid/");
        // Item 1 is not used: without a page state the entry shows the blank page.
        EXPECT_EQ(e->GetURL(), "");
        EXPECT_EQ(e->GetVirtualURL(), "https://shown.test.invalid/");
        EXPECT_EQ(e->GetMethod(), "GET");
        EXPECT_TRUE(e->GetIsOverridingUserAgent());
    }
}

// A controller that has had nothing restored or loaded gives a null value and an error line, and
// not a record with a count of zero.
TEST(NavigationStateTest, NothingButTheInitialEntryWritesNoRecord)
{
    ErrorLines log;
    NavigationController empty(nullptr);
    EXPECT_FALSE(NavigationStateSerializer::WriteNavigationEntries(empty));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"navigation controller invalid"});
}

}  // namespace
