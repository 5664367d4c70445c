// The local data key: made and sealed on the first run, unsealed on the
// next, keystore failures retried, one key for racing threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/path_service.h"
#include "port/base/base_paths_mivo.h"
#include "port/components/os_crypt/sync/mivo_keystore.h"
#include "port/components/os_crypt/sync/os_crypt_mivo.h"
#include "support/test_root.h"
#include "web_adapter_testing.h"

namespace {

using MIVO::Pexa::Testing::AdapterTestFace;

// Gives each test an empty cache directory of its own and a process that has not loaded a key yet,
// so the first GetEncryptionKey call has to go to the disk.
class KeystoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is static because the retry test calls SetUp again for each row: the numbers
        // go on rising, so a row never finds the key file of the row before it.
        static int run = 0;
        cache_ = web_view_test::Root() + "/keystore_cache_" + std::to_string(++run);
        base::PathService::Override(base::DIR_CACHE_MIVO, base::FilePath(cache_));
        os_crypt::ClearKeystoreCacheForTesting();
        AdapterTestFace::Reset();
    }
    void TearDown() override
    {
        AdapterTestFace::Reset();
        os_crypt::ClearKeystoreCacheForTesting();
        base::PathService::RemoveOverrideForTests(base::DIR_CACHE_MIVO);
    }
    // The file name is the hash of the alias, 64 hex digits, so the path is the cache directory,
    // then pexaks, then those digits.
    std::string KeyFile() const { return cache_ + "/pexaks/" + os_crypt::KeystoreStorageName(os_crypt::kKeystoreAlias); }
    bool KeyFileExists() const
    {
        struct stat st;
        return stat(KeyFile().c_str(), &st) == 0;
    }
    std::string cache_;
};

TEST_F(KeystoreTest, StorageNameIsUpperHexSha256)
{
    // This is the published SHA-256 test vector for "abc", in upper case; 32 bytes at two digits
    // each give the 64 characters checked below.
    EXPECT_EQ(os_crypt::KeystoreStorageName("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_EQ(os_crypt::KeystoreStorageName(os_crypt::kKeystoreAlias).size(), 64u);
}

TEST_F(KeystoreTest, FirstRunSealsANewKeyAndTheSecondRunUnsealsIt)
{
    std::string key = os_crypt::GetEncryptionKey();
    ASSERT_EQ(key.size(), 32u);
    ASSERT_TRUE(KeyFileExists());
    std::string sealed = web_view_test::ReadFile(KeyFile());
    // Looks for the raw 32 key bytes anywhere in the file, so a header or padding around them
    // would not hide an unsealed key.
    EXPECT_EQ(sealed.find(key), std::string::npos) << "the key is on disk in the clear";
    EXPECT_EQ(os_crypt::GetEncryptionKey(), key);  // cached

    // Without this the next call would be answered from memory and the sealed file would never be
    // read back.
    os_crypt::ClearKeystoreCacheForTesting();  // a new process
    EXPECT_EQ(os_crypt::GetEncryptionKey(), key);
}

TEST_F(KeystoreTest, KeystoreFailuresAreRetriedThreeTimes)
{
    struct Case {
        const char* operation;
        int failures;
        bool key_expected;
        bool file_expected;
    };
    // Three attempts are made in one call: after two failures the third still succeeds, after
    // three the call gives up. A failed seal costs only the file, a failed unseal costs the key.
    const Case cases[] = {
        {"keystore.encrypt", 2, true, true},
        {"keystore.encrypt", 3, true, false},  // the key serves this process only
        {"keystore.decrypt", 2, true, true},
        {"keystore.decrypt", 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " x" + std::to_string(c.failures));
        SetUp();
        std::string first;
        // Unsealing needs a sealed file, so the key is made before the failure is injected and
        // then dropped from memory to force a read.
        if (std::string(c.operation) == "keystore.decrypt") {
            first = os_crypt::GetEncryptionKey();
            ASSERT_EQ(first.size(), 32u);
            os_crypt::ClearKeystoreCacheForTesting();
        }
        AdapterTestFace::InjectFailure(c.operation, c.failures);
        std::string key = os_crypt::GetEncryptionKey();
        EXPECT_EQ(!key.empty(), c.key_expected);
        if (c.key_expected) EXPECT_EQ(key.size(), 32u);
        // Only the decrypt row with two failures gets here: a key of the right size is not enough,
        // it must be the one sealed earlier.
        if (!first.empty() && c.key_expected) EXPECT_EQ(key, first);
        // After three failed unseals the file must still be there; replacing it with a new key
        // would make data encrypted under the old one unreadable.
        EXPECT_EQ(KeyFileExists(), c.file_expected);
        TearDown();
    }
}

TEST_F(KeystoreTest, EightRacingThreadsGetOneKey)
{
    // Sized before the threads start, so each thread writes its own element without a lock and the
    // vector never reallocates under them.
    std::vector<std::string> keys(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < keys.size(); ++i) {
        threads.emplace_back([&keys, i] { keys[i] = os_crypt::GetEncryptionKey(); });
    }
    for (std::thread& t : threads) t.join();
    std::set<std::string> distinct(keys.begin(), keys.end());
    ASSERT_EQ(distinct.size(), 1u);
    // Eight empty strings would also count as one distinct value, so the length is checked too.
    EXPECT_EQ(keys[0].size(), 32u);
    os_crypt::ClearKeystoreCacheForTesting();
    EXPECT_EQ(os_crypt::GetEncryptionKey(), keys[0]);  // the one sealed on disk
}

TEST_F(KeystoreTest, ValuesRoundTripAndAnEmptyKeyEncryptsNothing)
{
    std::string sealed, opened;
    ASSERT_TRUE(os_crypt::EncryptString("secret value", &sealed));
    EXPECT_EQ(sealed.find("secret value"), std::string::npos);
    EXPECT_EQ(sealed.compare(0, 3, "v10"), 0);
    ASSERT_TRUE(os_crypt::DecryptString(sealed, &opened));
    EXPECT_EQ(opened, "secret value");
    // Flips one bit in the last byte, which belongs to the authentication tag; the text itself is
    // unchanged and must still be refused.
    sealed[sealed.size() - 1] ^= 1;
    EXPECT_FALSE(os_crypt::DecryptString(sealed, &opened)) << "a changed tag must not authenticate";
    EXPECT_FALSE(os_crypt::DecryptString("v10", &opened));

    // An unusable cache directory: no key, and the delegate refuses.
    base::PathService::Override(base::DIR_CACHE_MIVO, base::FilePath("/proc/no/such"));
    // The key from the first half is still in memory and would hide the unusable directory.
    os_crypt::ClearKeystoreCacheForTesting();
    EXPECT_TRUE(os_crypt::GetEncryptionKey().empty());
    EXPECT_FALSE(os_crypt::EncryptString("secret value", &sealed));
    EXPECT_FALSE(os_crypt::GetCookieCryptoDelegate()->EncryptString("secret value", &sealed));
}

}  // namespace
