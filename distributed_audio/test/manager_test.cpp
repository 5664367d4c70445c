// The manager table: entry, adapter listing, loading and unloading.
#include <cstring>
#include <thread>

#include "hal_fixture.h"

namespace fake {
namespace {

using ManagerTest = HalFixture;

// The entry returns the same table address each time, so the pointer cannot show that the adapters
// were reset. The number of remote LoadAdapter calls shows it instead.
TEST_F(ManagerTest, EntryNeedsTheServiceAndResetsTheAdapters)
{
    // With no manager registered the entry gives null, so a caller must check the result before it
    // uses a slot.
    SetManager(nullptr);
    EXPECT_EQ(GetAudioManagerFuncs(), nullptr);
    EXPECT_TRUE(Logged("[DAudioAudioClient][AudioManagerInit]:Address pointer is null", LEVEL_ERROR));

    SetManager(manager_);
    ASSERT_EQ(GetAudioManagerFuncs(), table_);
    // This slot is left null and must not be called.
    EXPECT_EQ(table_->ReleaseAudioManagerObject, nullptr);
    ::AudioAdapter* first = Load("daudio_0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetAudioManagerFuncs(), table_);
    // The second entry dropped the adapter: loading again asks the remote side.
    Load("daudio_0");
    // One call comes from each Load. Had the adapter survived the second entry, the count would
    // have stayed at 1, as in LoadingTwiceCallsTheRemoteOnce.
    EXPECT_EQ(manager_->Calls("LoadAdapter"), 2);
}

TEST_F(ManagerTest, ListingSkipsAdaptersOutOfBounds)
{
    // The two names sit on either side of the length bound: 999 characters are accepted, 1000 are
    // refused.
    std::string name999(999, 'a');
    std::string name1000(1000, 'b');
    // Of these seven, the ones with 101 ports, with 0 ports and with the 1000-character name are
    // dropped. The other four keep their order, so "ports100" moves from index 3 to index 1.
    manager_->adapters = {Descriptor("one", 1), Descriptor("ports101", 101), Descriptor("ports0", 0),
                          Descriptor("ports100", 100), Descriptor(name999, 2), Descriptor(name1000, 2),
                          Descriptor("mixed", 3)};
    // A port name that is too long costs only that port, not its adapter. "mixed" keeps 2 of its 3
    // ports, and the port from index 2 moves up to index 1.
    manager_->adapters.back().ports[1].portName = std::string(1000, 'p');

    ::AudioAdapterDescriptor* descs = nullptr;
    int32_t size = -1;
    ASSERT_EQ(table_->GetAllAdapters(table_, &descs, &size), 0);
    ASSERT_EQ(size, 4);
    EXPECT_STREQ(descs[0].adapterName, "one");
    EXPECT_STREQ(descs[1].adapterName, "ports100");
    EXPECT_EQ(descs[1].portNum, 100u);
    // The last port of the largest accepted list shows that the conversion fills all 100 entries.
    EXPECT_STREQ(descs[1].ports[99].portName, "ports100_port99");
    EXPECT_EQ(descs[1].ports[99].portId, 99u);
    EXPECT_EQ(std::strlen(descs[2].adapterName), 999u);
    EXPECT_STREQ(descs[3].adapterName, "mixed");
    ASSERT_EQ(descs[3].portNum, 2u);
    EXPECT_STREQ(descs[3].ports[1].portName, "mixed_port2");

    // Each skip has its line (one adapter a call: the capture's socket
    // queue holds only a short burst).
    struct Case {
        // Held by value, because the last case copies an element of manager_->adapters, and the
        // loop replaces that list in its first round.
        HAL::AudioAdapterDescriptor adapter;
        const char* line;
    } cases[] = {
        {Descriptor("ports101", 101), "[DAudioAudioClient][InitAudioAdapterDescriptor]:The descriptor ports size: 101."},
        {Descriptor("ports0", 0), "[DAudioAudioClient][InitAudioAdapterDescriptor]:The descriptor ports size: 0."},
        {Descriptor(name1000, 1), "[DAudioAudioClient][InitAudioAdapterDescriptor]:Audio adapter name length is too long."},
        {manager_->adapters.back(), "[DAudioAudioClient][InitDescriptorPort]:Audio port name length is too long."},
    };
    for (const Case& c : cases) {
        manager_->adapters = {c.adapter};
        // Without this, the "size is: 1." line of an earlier round could satisfy the check of a
        // later one.
        ForgetLogs();
        ASSERT_EQ(table_->GetAllAdapters(table_, &descs, &size), 0);
        EXPECT_TRUE(Logged(c.line, LEVEL_ERROR)) << c.line;
        // The logged size counts the adapters received, not those kept: it is 1 even when the
        // single adapter is skipped.
        EXPECT_TRUE(Logged("[DAudioAudioClient][InitAudioAdapterDescriptor]:Init audio adapters descriptor, size is: 1.",
                           LEVEL_INFO));
    }

    // An empty list is a success of size 0.
    manager_->adapters.clear();
    ASSERT_EQ(table_->GetAllAdapters(table_, &descs, &size), 0);
    EXPECT_EQ(size, 0);
}

TEST_F(ManagerTest, ListingFailuresKeepTheCache)
{
    manager_->adapters = {Descriptor("kept", 1)};
    ::AudioAdapterDescriptor* descs = nullptr;
    int32_t size = 0;
    ASSERT_EQ(table_->GetAllAdapters(table_, &descs, &size), 0);
    ::AudioAdapterDescriptor* cached = descs;

    // An entry in results makes the fake answer that method with the given code, and the table
    // passes the code on unchanged.
    manager_->results["GetAllAdapters"] = -7;
    EXPECT_EQ(table_->GetAllAdapters(table_, &descs, &size), -7);
    // Both outputs still hold the values of the first listing, a valid pointer and size 1, so null
    // and 0 must have been written by the failing call.
    EXPECT_EQ(descs, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(Logged("[DAudioAudioClient][GetAllAdaptersInternal]:Failed to get all adapters.", LEVEL_ERROR));
    // Reads through the pointer from the first listing: a failed call must not free or overwrite
    // descriptors a caller may still hold.
    EXPECT_STREQ(cached[0].adapterName, "kept");

    EXPECT_EQ(table_->GetAllAdapters(nullptr, &descs, &size), DAUDIO_HDF_ERR_INVALID_PARAM);
    EXPECT_EQ(table_->GetAllAdapters(table_, nullptr, &size), DAUDIO_HDF_ERR_INVALID_PARAM);
    EXPECT_EQ(table_->GetAllAdapters(table_, &descs, nullptr), DAUDIO_HDF_ERR_INVALID_PARAM);
}

TEST_F(ManagerTest, LoadingTwiceCallsTheRemoteOnce)
{
    ::AudioAdapterDescriptor desc = {"daudio_0", 0, nullptr};
    ::AudioAdapter* first = nullptr;
    ::AudioAdapter* second = nullptr;
    ASSERT_EQ(table_->LoadAdapter(table_, &desc, &first), 0);
    ASSERT_EQ(table_->LoadAdapter(table_, &desc, &second), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(manager_->Calls("LoadAdapter"), 1);
    ASSERT_EQ(manager_->loadRequests.size(), 1u);
    EXPECT_EQ(manager_->loadRequests[0].adapterName, "daudio_0");
    // A null port array with a count of 0 is valid input and becomes an empty list.
    EXPECT_TRUE(manager_->loadRequests[0].ports.empty());
    EXPECT_TRUE(Logged("[DAudioAudioClient][LoadAdapterInternal]:Adapter already has been load.", LEVEL_DEBUG));

    // The failure needs a name that is not loaded yet. "daudio_0" would be answered from the
    // stored adapters and never reach the remote side.
    manager_->results["LoadAdapter"] = -3;
    ::AudioAdapterDescriptor other = {"daudio_1", 0, nullptr};
    ::AudioAdapter* failed = first;
    EXPECT_EQ(table_->LoadAdapter(table_, &other, &failed), -3);
    // The variable started out as the valid first adapter, so null shows that a failed load clears
    // the output.
    EXPECT_EQ(failed, nullptr);
    EXPECT_TRUE(Logged("[DAudioAudioClient][LoadAdapterInternal]:Failed to load the adapter.", LEVEL_ERROR));

    ::AudioAdapterDescriptor noName = {nullptr, 0, nullptr};
    EXPECT_EQ(table_->LoadAdapter(table_, &noName, &failed), DAUDIO_HDF_ERR_INVALID_PARAM);
}

TEST_F(ManagerTest, UnloadingFindsTheTable)
{
    ::AudioAdapter* adapter = Load("daudio_0");
    ::AudioAdapter unknown = {};
    table_->UnloadAdapter(table_, &unknown);
    // An adapter that was not handed out by LoadAdapter sends nothing to the remote side, and the
    // call still ends with the success line.
    EXPECT_EQ(manager_->Calls("UnloadAdapter"), 0);
    EXPECT_TRUE(Logged("[DAudioAudioClient][UnloadAdapterInternal]:Unload adapter success.", LEVEL_INFO));

    manager_->results["UnloadAdapter"] = -9;
    table_->UnloadAdapter(table_, adapter);
    // The test reads the outcome of an unload from the log and from what a later Load does.
    EXPECT_TRUE(Logged("[DAudioAudioClient][UnloadAdapterInternal]:Failed to unload adapter.", LEVEL_ERROR));
    EXPECT_EQ(Load("daudio_0"), adapter);  // still loaded
    EXPECT_EQ(manager_->Calls("LoadAdapter"), 1);

    manager_->results["UnloadAdapter"] = 0;
    table_->UnloadAdapter(table_, adapter);
    // The fake also records the refused attempt, so the successful unload is the second entry,
    // index 1.
    ASSERT_EQ(manager_->unloaded.size(), 2u);
    EXPECT_EQ(manager_->unloaded[1], "daudio_0");
    Load("daudio_0");
    EXPECT_EQ(manager_->Calls("LoadAdapter"), 2);
}

TEST_F(ManagerTest, ConcurrentLoadsOfOneNameShareTheStoredTable)
{
    constexpr int THREADS = 6;
    // Sized before the threads start, so that each thread writes its own element and the vector
    // never reallocates under them.
    std::vector<::AudioAdapter*> tables(THREADS, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([this, &tables, i] {
            ::AudioAdapterDescriptor desc = {"shared", 0, nullptr};
            EXPECT_EQ(table_->LoadAdapter(table_, &desc, &tables[i]), 0);
        });
    }
    for (auto& thread : threads) {
        // The elements may be read only after every writer has been joined.
        thread.join();
    }
    ::AudioAdapter* stored = Load("shared");
    for (::AudioAdapter* table : tables) {
        // Whichever load is stored first wins, and the other threads must get that table instead
        // of one they built themselves.
        EXPECT_EQ(table, stored);
    }
    // Every table handed out is usable: none was destroyed by a losing insert.
    EXPECT_EQ(stored->InitAllPorts(stored), 0);
}

TEST_F(ManagerTest, EntryRacesWithListingAndLoadingSafely)
{
    manager_->adapters = {Descriptor("one", 1)};
    std::atomic<bool> stop{false};
    std::thread entry([&stop] {
        // Runs at most 200 entries, and fewer if the main loop finishes first and sets stop.
        for (int i = 0; i < 200 && !stop; ++i) {
            GetAudioManagerFuncs();
        }
    });
    for (int i = 0; i < 200; ++i) {
        ::AudioAdapterDescriptor* descs = nullptr;
        int32_t size = 0;
        // EXPECT rather than ASSERT inside the loop: a fatal failure would return while the thread
        // is still joinable, and destroying a joinable std::thread terminates the process.
        EXPECT_EQ(table_->GetAllAdapters(table_, &descs, &size), 0);
        ::AudioAdapterDescriptor desc = {"racer", 0, nullptr};
        ::AudioAdapter* adapter = nullptr;
        // The adapter is not used afterwards, because the other thread's next entry may drop it at
        // any moment.
        EXPECT_EQ(table_->LoadAdapter(table_, &desc, &adapter), 0);
    }
    stop = true;
    // The thread refers to stop on this stack frame, so it has to end before the test returns.
    entry.join();
}

}  // namespace
}  // namespace fake
