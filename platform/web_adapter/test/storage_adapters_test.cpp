// Package files, the keystore, the data bases, certificates and datashare.
#include <fcntl.h>
#include <minizip/zip.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <random>

#include "mivo_adapter_helper.h"
#include "test_env.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

using Testing::AdapterTestFace;

// Reset runs on both sides of each test. gtest calls TearDown even when a fatal assertion ends the
// body early, so a test that stops halfway still gets its Reset.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { AdapterTestFace::Reset(); }
    void TearDown() override { AdapterTestFace::Reset(); }
    MivoAdapterHelper& Helper() { return *MivoAdapterHelper::GetInstance(); }
};

// The same seed gives the same bytes on each run, because the standard fixes the sequence of
// mt19937. Tests can therefore compare whole buffers and fail the same way again. Each byte is the
// low eight bits of one draw.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// A package zip with the entries, each stored (level 0) or deflated.
void WritePackage(const std::string& path, const std::vector<std::tuple<std::string, std::string, bool>>& entries)
{
    // Creates the archive anew over whatever is at the path, but does not make directories. The
    // callers therefore write an empty file there first. A failed ASSERT in this helper returns
    // from the helper alone, not from the test that called it.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& entry : entries) {
        bool deflated = std::get<2>(entry);
        zip_fileinfo info {};
        // Method 0 keeps the bytes as they are, while Z_DEFLATED packs them at the best level. The
        // last 0 turns raw mode off, so minizip computes the sizes and the CRC itself.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, std::get<0>(entry).c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        deflated ? Z_DEFLATED : 0, deflated ? Z_BEST_COMPRESSION : 0, 0),
                  ZIP_OK);
        const std::string& data = std::get<1>(entry);
        ASSERT_EQ(zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the central directory, the index through which a zip is read. Before this
    // step the file is not a complete package.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

TEST_F(StorageTest, PackageEntriesReadBackByteExactThroughBothCalls)
{
    // 70000 is more than 16 bits can hold: a length cut to 16 bits would come back as 70000 -
    // 65536 = 4464 and fail the size check.
    const std::string stored = RandomBytes(70000, 1);
    // The long run of one letter packs to very little and the 1000 random bytes after it hardly
    // pack at all. The deflated entry thus ends up far below its 201000 bytes, which the length
    // check on the mapper relies on.
    const std::string text(200000, 'a');
    const std::string deflatedData = text + RandomBytes(1000, 2);
    std::string path = TestEnv::Root() + "/pkg/entry.hap";
    // Makes the pkg directory; the empty file itself is replaced by the archive.
    TestEnv::WriteFile(path, "");
    WritePackage(path, {{"resources/rawfile/icudtl.dat", stored, false},
                        {"resources/rawfile/snapshot_blob.bin", deflatedData, true},
                        {"resources/rawfile/empty.txt", "", false}});
    auto resource = Helper().GetResourceAdapter(path);
    ASSERT_NE(resource, nullptr);

    // GetRawFileData has to hand out the original bytes for both entries, so a caller need not
    // know which one was deflated.
    for (const auto& entry : {std::make_pair(std::string("resources/rawfile/icudtl.dat"), stored),
                              std::make_pair(std::string("resources/rawfile/snapshot_blob.bin"), deflatedData)}) {
        size_t len = 0;
        std::unique_ptr<uint8_t[]> data;
        ASSERT_TRUE(resource->GetRawFileData(entry.first, len, data, false)) << entry.first;
        ASSERT_EQ(len, entry.second.size());
        EXPECT_EQ(std::memcmp(data.get(), entry.second.data(), len), 0);
    }

    std::unique_ptr<MivoFileMapper> mapper;
    ASSERT_TRUE(resource->MapRawFile("resources/rawfile/icudtl.dat", mapper, true));
    EXPECT_FALSE(mapper->IsCompressed());
    ASSERT_EQ(mapper->DataLength(), stored.size());
    EXPECT_EQ(std::memcmp(mapper->DataPointer(), stored.data(), stored.size()), 0);
    std::unique_ptr<uint8_t[]> inflated;
    size_t inflatedLen = 0;
    // A stored entry has nothing to inflate, so Decompress reports false and the caller is
    // expected to use DataPointer directly.
    EXPECT_FALSE(mapper->Decompress(inflated, inflatedLen));

    std::unique_ptr<MivoFileMapper> deflatedMapper;
    ASSERT_TRUE(resource->MapRawFile("resources/rawfile/snapshot_blob.bin", deflatedMapper, true));
    EXPECT_TRUE(deflatedMapper->IsCompressed());
    // For a deflated entry the mapper exposes the packed bytes, and DataLength is the packed size.
    // A caller has to check IsCompressed and go through Decompress to get the 201000 original
    // bytes.
    EXPECT_LT(deflatedMapper->DataLength(), deflatedData.size());
    ASSERT_TRUE(deflatedMapper->Decompress(inflated, inflatedLen));
    ASSERT_EQ(inflatedLen, deflatedData.size());
    EXPECT_EQ(std::memcmp(inflated.get(), deflatedData.data(), inflatedLen), 0);

    // The mapper outlives its adapter.
    resource.reset();
    EXPECT_EQ(std::memcmp(mapper->DataPointer(), stored.data(), 64), 0);
}

TEST_F(StorageTest, PackageFailuresAreResults)
{
    std::string path = TestEnv::Root() + "/pkg/damaged.hap";
    const std::string data = RandomBytes(4096, 3);
    TestEnv::WriteFile(path, "");
    WritePackage(path, {{"resources/rawfile/a.bin", data, false}, {"resources/rawfile/b.bin", data, true}});
    // Flip one byte inside the stored entry's data: its CRC no longer holds.
    std::string bytes = TestEnv::ReadFile(path);
    // The first 32 bytes of the data serve as a marker to find the entry. Deflate may leave random
    // bytes unpacked, so b.bin could hold the same run, but a.bin was written first and find
    // returns the first match.
    size_t at = bytes.find(data.substr(0, 32));
    ASSERT_NE(at, std::string::npos);
    // Offset 100 lies well inside the 4096 bytes of data, and XOR with a nonzero value is sure to
    // change the byte. The file keeps its length, so the zip structure around the data still
    // holds.
    bytes[at + 100] ^= 0x40;
    TestEnv::WriteFile(path, bytes);
    auto resource = Helper().GetResourceAdapter(path);
    ASSERT_NE(resource, nullptr);
    // 7 is a marker value: the refused read below must leave both len and out as they were.
    size_t len = 7;
    std::unique_ptr<uint8_t[]> out;
    EXPECT_FALSE(resource->GetRawFileData("resources/rawfile/a.bin", len, out, false));
    EXPECT_EQ(len, 7u);
    EXPECT_EQ(out, nullptr);
    // Damage to one entry must not spoil its neighbours, so the package stays usable for b.bin.
    EXPECT_TRUE(resource->GetRawFileData("resources/rawfile/b.bin", len, out, false));
    EXPECT_FALSE(resource->GetRawFileData("resources/rawfile/missing", len, out, false));
    std::unique_ptr<MivoFileMapper> mapper;
    EXPECT_FALSE(resource->MapRawFile("", mapper, true));
    EXPECT_FALSE(resource->IsRawFileExist("resources/rawfile/missing"));
    // A leading slash is accepted in the name. The entry also counts as existing although its data
    // is damaged, so existence says nothing about whether a read will succeed.
    EXPECT_TRUE(resource->IsRawFileExist("/resources/rawfile/a.bin"));

    // The text starts with the signature of a zip entry but has no central directory, so looking
    // at the first four bytes would not be enough to refuse it.
    TestEnv::WriteFile(TestEnv::Root() + "/pkg/not_a_zip.hap", "PK\x03\x04 certainly not a zip");
    EXPECT_EQ(Helper().GetResourceAdapter(TestEnv::Root() + "/pkg/not_a_zip.hap"), nullptr);
    EXPECT_EQ(Helper().GetResourceAdapter(TestEnv::Root() + "/pkg/absent.hap"), nullptr);
}

TEST_F(StorageTest, KeystoreRoundTripsAMebibyteAndRefusesAFlippedTag)
{
    KeystoreAdapter* keystore = Helper().GetKeystoreAdapterInstance();
    ASSERT_NE(keystore, nullptr);
    const std::string plain = RandomBytes(1 << 20, 4);
    std::string sealed = keystore->EncryptWithAlias("pexa_data_key", plain);
    // Sealing adds a fixed 28 bytes, so 1048576 bytes of plain text become 1048604.
    ASSERT_EQ(sealed.size(), plain.size() + 28);
    EXPECT_EQ(keystore->DecryptWithAlias("pexa_data_key", sealed), plain);
    // Two seals of the same text differ (fresh nonce).
    EXPECT_NE(keystore->EncryptWithAlias("pexa_data_key", plain), sealed);

    std::string flipped = sealed;
    // One changed bit in the last byte has to make the whole text unreadable. The result is an
    // empty string, not partly decrypted data.
    flipped.back() ^= 0x01;
    EXPECT_EQ(keystore->DecryptWithAlias("pexa_data_key", flipped), "");
    std::string body = sealed;
    body[20] ^= 0x01;
    EXPECT_EQ(keystore->DecryptWithAlias("pexa_data_key", body), "");
    // Each alias has its own key, so a text sealed under one cannot be opened under another.
    EXPECT_EQ(keystore->DecryptWithAlias("other_alias", sealed), "");
    // 27 bytes are one fewer than the fixed overhead, so this cannot be a complete sealed text. It
    // has to be refused on its length.
    EXPECT_EQ(keystore->DecryptWithAlias("pexa_data_key", sealed.substr(0, 27)), "");
    EXPECT_EQ(keystore->EncryptWithAlias("", plain), "");

    // The key lives in a 0600 file that does not carry the alias in its name.
    std::string directory = TestEnv::Root() + "/keystore";
    struct stat status {};
    ASSERT_EQ(stat(directory.c_str(), &status), 0);
    bool found = false;
    for (const auto& name : {std::string("pexa_data_key")}) {
        EXPECT_NE(access((directory + "/" + name).c_str(), F_OK), 0);
    }
    std::string listing;
    // The file name cannot be told from the alias, so the test searches the directory for names
    // ending in .key. The check for more than four characters comes first, as the subtraction
    // would wrap around for shorter names such as "." and "..".
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".key") {
                ASSERT_EQ(stat((directory + "/" + name).c_str(), &status), 0);
                // The mask drops the file type bits that st_mode also carries, leaving the
                // permissions to compare.
                EXPECT_EQ(status.st_mode & 0777, 0600u);
                // 32 bytes make a 256-bit key.
                EXPECT_EQ(status.st_size, 32);
                found = true;
            }
        }
        closedir(dir);
    }
    EXPECT_TRUE(found);

    // Without a count the injected failure hits one call: the first encryption returns an empty
    // string and the next one works again.
    AdapterTestFace::InjectFailure("keystore.encrypt");
    EXPECT_EQ(keystore->EncryptWithAlias("pexa_data_key", "x"), "");
    EXPECT_FALSE(keystore->EncryptWithAlias("pexa_data_key", "x").empty());
    // With a count of 2 the next two decryptions fail and the third gives the plain text, which
    // also shows that the failures did not harm the stored key.
    AdapterTestFace::InjectFailure("keystore.decrypt", 2);
    EXPECT_EQ(keystore->DecryptWithAlias("pexa_data_key", sealed), "");
    EXPECT_EQ(keystore->DecryptWithAlias("pexa_data_key", sealed), "");
    EXPECT_EQ(keystore->DecryptWithAlias("pexa_data_key", sealed), plain);
}

TEST_F(StorageTest, CredentialLoadsCutAndTerminatedIntoASmallBuffer)
{
    MivoWebDataBaseAdapter* base = Helper().GetMivoWebDataBaseAdapterInstance();
    ASSERT_NE(base, nullptr);
    // Clears what the data base may already hold, so that the existence checks below depend on
    // this test's own rows.
    base->DeleteHttpAuthCredentials();
    EXPECT_FALSE(base->ExistHttpAuthCredentials());
    const std::string password(200, 'p');
    std::string longPassword = password;
    // A distinct first letter makes a copy that starts at the wrong place visible; 200 equal
    // letters would hide it.
    longPassword[0] = 'Z';
    base->SaveHttpAuthCredentials("example.org", "realm", "alice", longPassword.c_str());
    // Refused: empty host, empty user, null password; an empty realm is fine.
    base->SaveHttpAuthCredentials("", "realm", "bob", "pw");
    base->SaveHttpAuthCredentials("example.org", "r2", "", "pw");
    base->SaveHttpAuthCredentials("example.org", "r3", "carol", nullptr);
    base->SaveHttpAuthCredentials("example.org", "", "dave", "pw4");
    EXPECT_TRUE(base->ExistHttpAuthCredentials());

    char small[16];
    // Filled with a nonzero letter, so that the terminator found later must have been written by
    // the adapter.
    std::memset(small, 'X', sizeof(small));
    std::string user;
    base->GetHttpAuthCredentials("example.org", "realm", user, small, sizeof(small));
    EXPECT_EQ(user, "alice");
    // Of the 16 bytes one goes to the terminator, so 15 characters of the 200 fit: the Z and 14
    // times p.
    EXPECT_EQ(small[15], '\0');
    EXPECT_EQ(std::string(small), longPassword.substr(0, 15));

    char full[257] = {};
    base->GetHttpAuthCredentials("example.org", "realm", user, full, sizeof(full));
    EXPECT_EQ(std::string(full), longPassword);
    // The empty realm is a key of its own and must find dave, not the alice row of the same host.
    base->GetHttpAuthCredentials("example.org", "", user, full, sizeof(full));
    EXPECT_EQ(user, "dave");
    EXPECT_STREQ(full, "pw4");
    // The row with the empty user was refused, so this lookup finds nothing. It has to clear user
    // and full, which still hold dave and pw4 from the call before.
    base->GetHttpAuthCredentials("example.org", "r2", user, full, sizeof(full));
    EXPECT_EQ(user, "");
    EXPECT_STREQ(full, "");

    // The password is not in the file in the clear.
    std::string file = TestEnv::ReadFile(TestEnv::Root() + "/web/web_data.db");
    EXPECT_EQ(file.find(longPassword.substr(0, 40)), std::string::npos);
    // The user name is stored readable. Finding it shows that the row has reached this file, which
    // gives the missing password in the check before its meaning.
    EXPECT_NE(file.find("alice"), std::string::npos);

    // Without the keystore nothing is saved.
    AdapterTestFace::InjectFailure("keystore.encrypt");
    // The password cannot be sealed here, so the whole row is dropped and the lookup below finds
    // no user.
    base->SaveHttpAuthCredentials("sealed.example", "realm", "erin", "pw");
    base->GetHttpAuthCredentials("sealed.example", "realm", user, full, sizeof(full));
    EXPECT_EQ(user, "");
    base->DeleteHttpAuthCredentials();
    EXPECT_FALSE(base->ExistHttpAuthCredentials());
}

TEST_F(StorageTest, PermissionDecisionsPerOriginAndKind)
{
    WebPermissionDataBaseAdapter* base = Helper().GetWebPermissionDataBaseInstance();
    ASSERT_NE(base, nullptr);
    using Type = WebPermissionDataBaseAdapter::WebPermissionType;
    const Type geo = Type::GEOLOCATION;
    const Type other = Type::NONE_TYPE;
    // Both kinds are emptied first, because the list of origins is compared as a whole further
    // down.
    base->ClearAllPermission(geo);
    base->ClearAllPermission(other);
    base->SetPermissionByOrigin("https://b.example", geo, true);
    base->SetPermissionByOrigin("https://a.example", geo, false);
    base->SetPermissionByOrigin("https://a.example", other, true);
    base->SetPermissionByOrigin("", geo, true);
    // An origin with SQL in it has to be kept as plain data: the table survives, and the text
    // comes back unchanged in the list below.
    base->SetPermissionByOrigin("https://x.example'); DROP TABLE permissions; --", geo, true);
    // Starts as true, so the false expected below must come from the call. The return value tells
    // whether a decision is stored, and result tells which one.
    bool result = true;
    EXPECT_TRUE(base->GetPermissionResultByOrigin("https://a.example", geo, result));
    EXPECT_FALSE(result);
    EXPECT_TRUE(base->ExistPermissionByOrigin("https://b.example", geo));
    EXPECT_FALSE(base->ExistPermissionByOrigin("https://c.example", geo));
    std::vector<std::string> origins;
    base->GetOriginsByPermission(geo, origins);
    // The order is by name and not by time of saving, as b was stored before a. The refused
    // a.example is listed too, since the list covers stored decisions whether granted or not. The
    // empty origin is absent because it was not accepted.
    EXPECT_EQ(origins, (std::vector<std::string> {"https://a.example", "https://b.example",
                                                  "https://x.example'); DROP TABLE permissions; --"}));
    // A second decision for the same origin and kind replaces the first, turning the refusal into
    // a grant.
    base->SetPermissionByOrigin("https://a.example", geo, true);
    EXPECT_TRUE(base->GetPermissionResultByOrigin("https://a.example", geo, result));
    EXPECT_TRUE(result);
    base->ClearPermissionByOrigin("https://a.example", geo);
    EXPECT_FALSE(base->ExistPermissionByOrigin("https://a.example", geo));
    // Clearing is limited to one origin and one kind, so the decision of the other kind stays.
    EXPECT_TRUE(base->ExistPermissionByOrigin("https://a.example", other));
    base->ClearAllPermission(geo);
    // origins still holds the three names from before, so the call has to empty the list even when
    // it finds nothing.
    base->GetOriginsByPermission(geo, origins);
    EXPECT_TRUE(origins.empty());
    EXPECT_TRUE(base->ExistPermissionByOrigin("https://a.example", other));
}

// A self-signed certificate and its key, as PEM texts.
void MakeCertificate(std::string& certPem, std::string& keyPem, std::string& certDer, EVP_PKEY** keyOut)
{
    // The key passes to the caller through keyOut at the very end. If an assertion stops the
    // helper earlier, the caller's pointer stays null, and that is what the caller checks.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    // Valid from now for 3600 seconds, so no fixed date can expire under the test.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Web Test Root"), -1,
                               -1, 0);
    // Using the subject as issuer makes the certificate self-signed. This and the other fields
    // must be set before X509_sign, because the signature covers them.
    X509_set_issuer_name(cert, name);
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    // data points into the memory of the BIO, so the text has to be copied out before BIO_free.
    long size = BIO_get_mem_data(bio, &data);
    certPem.assign(data, size);
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    size = BIO_get_mem_data(bio, &data);
    keyPem.assign(data, size);
    BIO_free(bio);
    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_X509 allocates the buffer itself, and the caller has to
    // release it with OPENSSL_free.
    int derSize = i2d_X509(cert, &der);
    certDer.assign(reinterpret_cast<char*>(der), derSize);
    OPENSSL_free(der);
    X509_free(cert);
    *keyOut = key;
}

TEST_F(StorageTest, RootCertificatesSigningAnchorsAndPins)
{
    std::string pem;
    std::string keyPem;
    std::string der;
    EVP_PKEY* key = nullptr;
    MakeCertificate(pem, keyPem, der, &key);
    ASSERT_NE(key, nullptr);
    std::string certs = TestEnv::Root() + "/certs";
    // The number prefixes fix the order in which the checks below expect the roots: index 0 is the
    // PEM file and index 1 the DER file. The garbage file must not be counted, which leaves two.
    TestEnv::WriteFile(certs + "/user/01_root.pem", pem);
    TestEnv::WriteFile(certs + "/user/02_root.der", der);
    TestEnv::WriteFile(certs + "/user/03_garbage.pem", "not a certificate");
    // The certificate and its key share the base name client, which is the name that GetAppCert
    // and Sign are given below.
    TestEnv::WriteFile(certs + "/app/client.der", der);
    TestEnv::WriteFile(certs + "/app/client.key", keyPem);
    TestEnv::WriteFile(certs + "/anchors/pinned.example/abcd1234.0", pem);
    TestEnv::WriteFile(certs + "/pins.txt", "# host pins\npinned.example sha256//AAAA= sha256//BBBB=\n");

    auto adapter = Helper().GetRootCertDataAdapter();
    ASSERT_NE(adapter, nullptr);
    // GetUserRootCertAt takes no buffer length, so the buffer must have the size that the adapter
    // names itself.
    std::vector<uint8_t> buffer(adapter->GetCertBufferSize());
    ASSERT_EQ(adapter->GetUserRootCertCount(), 2u);
    ASSERT_EQ(adapter->GetUserRootCertAt(0, buffer.data()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data())), pem);
    ASSERT_EQ(adapter->GetUserRootCertAt(1, buffer.data()), 0);
    // The DER file comes back in its own form, not converted to PEM. It may contain zero bytes, so
    // it is compared by size and not as a C string.
    EXPECT_EQ(std::memcmp(buffer.data(), der.data(), der.size()), 0);
    // With two usable roots the last valid index is 1, so 2 is the first one out of range.
    EXPECT_NE(adapter->GetUserRootCertAt(2, buffer.data()), 0);
    EXPECT_NE(adapter->GetUserRootCertAt(0, nullptr), 0);

    // Debian's bundle stands in for the system roots.
    EXPECT_GT(adapter->GetSytemRootCertSum(), 10u);
    ASSERT_EQ(adapter->GetSytemRootCertData(0, buffer.data()), 0);
    // rfind with position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data())).rfind("-----BEGIN CERTIFICATE-----", 0), 0u);

    std::vector<uint8_t> app(adapter->GetAppCertMaxSize());
    // len goes in as the room in the buffer and comes back as the length of the certificate. It
    // therefore has to be set again before the next call.
    uint32_t len = static_cast<uint32_t>(app.size());
    ASSERT_EQ(adapter->GetAppCert(reinterpret_cast<uint8_t*>(const_cast<char*>("client")), app.data(), &len), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(app.data()), len), der);
    len = static_cast<uint32_t>(app.size());
    // The name is meant to be looked up in the app directory, and one that climbs out of it is
    // refused.
    EXPECT_NE(adapter->GetAppCert(reinterpret_cast<uint8_t*>(const_cast<char*>("../user/01_root")), app.data(), &len),
              0);

    const std::string message = "handshake transcript";
    std::vector<uint8_t> signature(256);
    // Sign is told the size of the buffer but does not report how many bytes it wrote, so the
    // length has to be read from the signature itself.
    ASSERT_EQ(adapter->Sign(reinterpret_cast<const uint8_t*>("client"), reinterpret_cast<const uint8_t*>(message.data()),
                            static_cast<uint32_t>(message.size()), signature.data(),
                            static_cast<uint32_t>(signature.size())),
              0);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Checking against the key made by this test shows that Sign used the private key in
    // client.key.
    ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key), 1);
    // A DER ECDSA signature: its length is in its second byte.
    size_t sigLen = static_cast<size_t>(signature[1]) + 2;
    EXPECT_EQ(EVP_DigestVerify(ctx, signature.data(), sigLen, reinterpret_cast<const uint8_t*>(message.data()),
                               message.size()),
              1);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    EXPECT_NE(adapter->Sign(reinterpret_cast<const uint8_t*>("absent"), reinterpret_cast<const uint8_t*>("x"), 1,
                            signature.data(), static_cast<uint32_t>(signature.size())),
              0);

    std::vector<std::string> list;
    ASSERT_TRUE(adapter->GetTrustAnchorsForHostName("pinned.example", list));
    // The result is the directory of the host and not the certificate file inside it.
    EXPECT_EQ(list, std::vector<std::string> {certs + "/anchors/pinned.example"});
    EXPECT_FALSE(adapter->GetTrustAnchorsForHostName("other.example", list));
    // The path anchors/.. does exist, so a plain existence check would accept this name. It has to
    // be refused for what it is.
    EXPECT_FALSE(adapter->GetTrustAnchorsForHostName("..", list));
    ASSERT_TRUE(adapter->GetPublicKeyPinsForHost("pinned.example", list));
    // The pins come in the order of the file, with nothing left over from the earlier lookups in
    // the reused list.
    EXPECT_EQ(list, (std::vector<std::string> {"sha256//AAAA=", "sha256//BBBB="}));
    EXPECT_FALSE(adapter->GetPublicKeyPinsForHost("other.example", list));
}

TEST_F(StorageTest, DatashareUrisResolveInsideTheirDirectories)
{
    std::string media = TestEnv::Root() + "/data/storage/el2/media";
    TestEnv::WriteFile(media + "/Photo/IMG_1.jpg", "jpeg bytes");
    // This is the target of the climbing URI below: four steps up from media lead through el2,
    // storage and data to the root. Since the file exists, the refusal cannot come from a missing
    // file.
    TestEnv::WriteFile(TestEnv::Root() + "/secret.txt", "secret");
    DatashareAdapter* share = Helper().GetDatashareInstance();
    ASSERT_NE(share, nullptr);
    // The descriptor belongs to the caller, who has to close it.
    int fd = share->OpenUriForRead("datashare:///media/Photo/IMG_1.jpg");
    ASSERT_GE(fd, 0);
    char buffer[32] = {};
    // The content is 10 characters long, and the zeroed buffer supplies the terminator for the
    // string comparison.
    EXPECT_EQ(read(fd, buffer, sizeof(buffer)), 10);
    EXPECT_STREQ(buffer, "jpeg bytes");
    // The descriptor is open for reading alone, so a write through it fails.
    EXPECT_EQ(write(fd, "x", 1), -1);
    close(fd);
    EXPECT_EQ(share->DisplayNameOf("datashare:///media/Photo/IMG_1.jpg"), "IMG_1.jpg");
    char real[PATH_MAX];
    // The scratch root may itself lie behind a symbolic link, so the expected path is resolved in
    // the same way before comparing.
    ASSERT_NE(realpath((media + "/Photo/IMG_1.jpg").c_str(), real), nullptr);
    EXPECT_EQ(share->RealPathOf("datashare:///media/Photo/IMG_1.jpg"), real);
    // A plain path is returned as it is, even though no such file was made.
    EXPECT_EQ(share->RealPathOf("/plain/path.txt"), "/plain/path.txt");
    // In order: a climb out of the directory, an unknown first part, the directory itself, a
    // missing file and a foreign scheme.
    const char* refused[] = {"datashare:///media/../../../../secret.txt", "datashare:///unknown/x",
                             "datashare:///media/", "datashare:///media/Photo/absent.jpg", "file:///etc/passwd"};
    for (const char* uri : refused) {
        EXPECT_LT(share->OpenUriForRead(uri), 0) << uri;
        // The name is refused along with the file: for absent.jpg the result is empty, although
        // the last part of the URI could have been cut out without looking at the disk.
        EXPECT_EQ(share->DisplayNameOf(uri), "") << uri;
    }
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO
