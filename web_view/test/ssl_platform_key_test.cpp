// Client-certificate keys and certificate lists: the any-format list
// parser over files made with the openssl tool, the in-process key's
// signatures checked by OpenSSL's verifier for each scheme it offers, the
// PKCS #8 file rule, the platform-key thread, and the certificate
// manager's key over the platform adapter.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/path_service.h"
#include "base/task.h"
#include "include/cef_command_line.h"
#include "net/base/net_errors.h"
#include "net/cert/x509_certificate.h"
#include "net/socket/ssl_client_socket_impl.h"
#include "net/ssl/ssl_platform_key_provider.h"
#include "port/cef/libcef/browser/alloy/alloy_client_cert_selection.h"
#include "port/cef/libcef/browser/alloy/alloy_ssl_platform_key.h"
#include "port/cef/libcef/browser/alloy/alloy_ssl_platform_key_mivo.h"
#include "support/test_root.h"

namespace {

using net::X509Certificate;

// Returns std::system's status, which is 0 only when the command ran and succeeded. The
// redirection is appended to the end of the text, so in an "a && b" command it silences the last
// part alone.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Reads the whole file as bytes, since DER holds zeros and newlines that must survive. A file that
// cannot be opened comes back as an empty string, not as an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes the key from the first certificate in the PEM text. The result is null when the text does
// not parse. X509_get_pubkey hands out its own reference, so the key outlives the certificate
// freed here and the caller must release it with EVP_PKEY_free.
EVP_PKEY* PublicKeyOf(const std::string& pem_cert)
{
    BIO* bio = BIO_new_mem_buf(pem_cert.data(), static_cast<int>(pem_cert.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_PKEY* key = cert ? X509_get_pubkey(cert) : nullptr;
    X509_free(cert);
    return key;
}

// Checks sig over the unhashed input, with the digest the scheme names, using plain OpenSSL rather
// than the key classes under test. pctx belongs to ctx and is released with it, so it has no free
// of its own.
bool Verifies(EVP_PKEY* pub, uint16_t scheme, const std::vector<uint8_t>& input, const std::vector<uint8_t>& sig)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    bool ok = EVP_DigestVerifyInit(ctx, &pctx, net::SignatureSchemeDigest(scheme), nullptr, pub) == 1;
    if (ok && net::SignatureSchemeIsPss(scheme)) {
        // A verifier that insists on a digest-length salt: a signature made
        // with any other salt fails here.
        ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) == 1;
    }
    // EVP_DigestVerify returns 1 for a good signature, 0 for a bad one and a negative value on
    // other errors, so only an exact 1 counts.
    ok = ok && EVP_DigestVerify(ctx, sig.data(), sig.size(), input.data(), input.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

class SslPlatformKeyTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the tests share one set of keys and certificates and must leave
    // these files as they found them. The directory is emptied first because an earlier run that
    // was cut short may have left files behind.
    static void SetUpTestSuite()
    {
        dir_ = web_view_test::Root() + "/ssl_key_work";
        ASSERT_EQ(Shell("rm -rf " + dir_ + " && mkdir -p " + dir_ + "/app"), 0);
        const std::string d = "cd " + dir_ + " && ";
        // ASSERT_EQ returns from this lambda only: a command that fails is reported with its text,
        // and the commands after it still run.
        auto ok = [&](const std::string& c) { ASSERT_EQ(Shell(d + c), 0) << c; };
        // The key size matters later: the certificate manager test expects a signature of 2048 / 8
        // = 256 bytes. This self-signed certificate is also the root against which the TLS server
        // checks its clients.
        ok("openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -subj /CN=rsa -days 30");
        // This pair serves as the TLS server's own identity. The subjectAltName has to match the
        // host name "tls.test.invalid" that the client sockets are given, although they connect
        // over loopback.
        ok("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out ec.pem "
           "-subj /CN=ec -days 30 -addext subjectAltName=DNS:tls.test.invalid");
        ok("openssl x509 -in rsa.pem -outform DER -out rsa.der");
        // The RSA certificate goes first, and the parser test expects the names in that order. The
        // temporary stream closes at the end of the statement, so the file is complete before the
        // next command reads it.
        std::ofstream(dir_ + "/chain.pem") << ReadFile(dir_ + "/rsa.pem") << ReadFile(dir_ + "/ec.pem");
        ok("openssl crl2pkcs7 -nocrl -certfile chain.pem -outform DER -out chain.p7b");
        ok("openssl crl2pkcs7 -nocrl -certfile chain.pem -out chain.p7.pem");
        // The two .p8 files are unencrypted PKCS #8 in DER form, the one form the key file test
        // accepts. rsa.key stays PEM and serves as the wrong-format example.
        ok("openssl pkcs8 -topk8 -nocrypt -in rsa.key -outform DER -out rsa.p8");
        ok("openssl pkcs8 -topk8 -nocrypt -in ec.key -outform DER -out ec.p8");
        // The RSA pair again, under the name "client" that later tests give to the certificate
        // manager's key after pointing MIVO_WEB_CERT_DIR at dir_.
        ok("cp rsa.key app/client.key && cp rsa.der app/client.der");
    }
    static void TearDownTestSuite() { Shell("rm -rf " + dir_); }

    static std::string File(const std::string& name) { return ReadFile(dir_ + "/" + name); }
    static std::string dir_;
};
std::string SslPlatformKeyTest::dir_;

TEST_F(SslPlatformKeyTest, CertificateListParsesEachFormatItAllows)
{
    const std::string rsa_der = File("rsa.der");
    // A good certificate followed by a block whose armour is right but whose body, AAAA, decodes
    // to three zero bytes and so is no certificate.
    const std::string damaged = File("rsa.pem") + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    // One parser input with the subject names it must yield, in order. An empty name list means
    // that nothing may be parsed from the data. With FORMAT_SINGLE_CERTIFICATE the two-certificate
    // PEM file yields "rsa" alone, and the PKCS #7 bundle yields nothing.
    struct Case {
        const char* what;
        std::string data;
        int format;
        std::vector<std::string> common_names;
    } cases[] = {
        {"DER", rsa_der, X509Certificate::FORMAT_AUTO, {"rsa"}},
        {"one PEM", File("rsa.pem"), X509Certificate::FORMAT_AUTO, {"rsa"}},
        {"PEM sequence in order", File("chain.pem"), X509Certificate::FORMAT_AUTO, {"rsa", "ec"}},
        {"PEM sequence, single allowed", File("chain.pem"), X509Certificate::FORMAT_SINGLE_CERTIFICATE, {"rsa"}},
        {"PKCS #7 DER", File("chain.p7b"), X509Certificate::FORMAT_AUTO, {"rsa", "ec"}},
        {"PKCS #7 PEM", File("chain.p7.pem"), X509Certificate::FORMAT_AUTO, {"rsa", "ec"}},
        {"PKCS #7 not allowed", File("chain.p7b"), X509Certificate::FORMAT_SINGLE_CERTIFICATE, {}},
        {"DER with a trailing byte", rsa_der + "x", X509Certificate::FORMAT_AUTO, {}},
        {"sequence ends at a damaged block", damaged, X509Certificate::FORMAT_AUTO, {"rsa"}},
        {"not a certificate", "hello", X509Certificate::FORMAT_AUTO, {}},
        {"empty", "", X509Certificate::FORMAT_AUTO, {}},
    };
    for (const auto& c : cases) {
        auto list = X509Certificate::CreateCertificateListFromBytes(c.data, c.format);
        std::vector<std::string> names;
        for (const auto& cert : list) {
            // Certificates that arrive together are returned as separate entries. None is attached
            // to another as its intermediate.
            EXPECT_TRUE(cert->intermediates().empty()) << c.what;
            names.push_back(cert->subject_common_name());
        }
        // Comparing whole vectors checks the count, the names and the order at once, and covers
        // the cases that expect no certificate.
        EXPECT_EQ(names, c.common_names) << c.what;
    }
    auto der = X509Certificate::CreateCertificateListFromBytes(rsa_der, X509Certificate::FORMAT_AUTO);
    ASSERT_EQ(der.size(), 1u);
    // The stored encoding must equal the input byte for byte, not merely describe the same
    // certificate.
    EXPECT_EQ(der[0]->cert_der(), rsa_der);
}

TEST_F(SslPlatformKeyTest, EvpKeySignsEveryOfferedSchemeSoTheVerifierAccepts)
{
    const std::vector<uint8_t> input = {'T', 'L', 'S', ' ', '1', '.', '3', 0, 1, 2, 3};
    for (const char* name : {"rsa", "ec"}) {
        std::string p8 = File(std::string(name) + ".p8");
        // d2i_AutoPrivateKey advances the pointer it is given, so it gets this separate cursor and
        // p8 keeps its own start.
        const unsigned char* at = reinterpret_cast<const unsigned char*>(p8.data());
        EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &at, static_cast<long>(p8.size()));
        ASSERT_NE(key, nullptr);
        net::EvpPlatformKey evp(key);
        EXPECT_EQ(evp.GetProviderName(), "EVP_PKEY");
        std::vector<uint16_t> schemes = evp.GetAlgorithmPreferences();
        // Without this check, a key that offered no scheme would skip the loop below and pass
        // untested.
        ASSERT_FALSE(schemes.empty()) << name;
        EVP_PKEY* pub = PublicKeyOf(File(std::string(name) + ".pem"));
        ASSERT_NE(pub, nullptr);
        for (uint16_t scheme : schemes) {
            std::vector<uint8_t> sig;
            ASSERT_EQ(evp.Sign(scheme, input, &sig), net::OK) << name << " " << std::hex << scheme;
            // The signature is checked with the public key from the matching certificate, so a key
            // that signs consistently but with the wrong digest or padding still fails.
            EXPECT_TRUE(Verifies(pub, scheme, input, sig)) << name << " " << std::hex << scheme;
        }
        std::vector<uint8_t> sig;
        // A scheme outside the offered list has to give an error, not a signature made with some
        // fallback.
        EXPECT_EQ(evp.Sign(0x1234, input, &sig), net::ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED) << name;
        EVP_PKEY_free(pub);
    }
    EVP_PKEY* rsa = PublicKeyOf(File("rsa.pem"));
    // For an RSA key the default list has to open with the PSS scheme. TLS 1.3 does not allow PKCS
    // #1 v1.5 signatures in the handshake, so a client that put those first could not rely on its
    // first choice there.
    EXPECT_EQ(net::SSLPrivateKey::DefaultAlgorithmPreferences(EVP_PKEY_get_base_id(rsa), true).front(),
              net::SSL_SIGN_RSA_PSS_RSAE_SHA256);
    EVP_PKEY_free(rsa);
}

TEST_F(SslPlatformKeyTest, KeyFileMustBeOnePkcs8KeyAndNothingElse)
{
    EXPECT_NE(net::WrapEvpPrivateKeyDer(File("rsa.p8")), nullptr);
    EXPECT_NE(net::WrapEvpPrivateKeyDer(File("ec.p8")), nullptr);
    // One extra zero byte after a valid key is enough for refusal. It is built with std::string(1,
    // '\0') because appending the literal "\0" would add nothing: a C string ends at its first
    // zero.
    EXPECT_EQ(net::WrapEvpPrivateKeyDer(File("rsa.p8") + std::string(1, '\0')), nullptr);
    EXPECT_EQ(net::WrapEvpPrivateKeyDer(File("rsa.key")), nullptr);  // PEM, not DER
    EXPECT_EQ(net::WrapEvpPrivateKeyDer(""), nullptr);
}

// Records where it signs, and lets the test hold a sign back.
class RecordingKey : public net::ThreadedSSLPrivateKeyDelegate {
public:
    // Only the pointer is kept, so the thread id must outlive the key, including a sign that is
    // still running after the test has let go of the key.
    explicit RecordingKey(std::thread::id* signed_on) : signed_on_(signed_on) {}
    std::string GetProviderName() override { return "recording"; }
    std::vector<uint16_t> GetAlgorithmPreferences() override { return {net::SSL_SIGN_RSA_PKCS1_SHA256}; }
    // The "signature" is the input reversed, so {1, 2, 3} gives {3, 2, 1}. This shows that the
    // input reached the delegate and that its output came back. An empty input is the way to ask
    // for a failure.
    int Sign(uint16_t, const std::vector<uint8_t>& input, std::vector<uint8_t>* signature) override
    {
        *signed_on_ = std::this_thread::get_id();
        if (input.empty()) return net::ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED;
        signature->assign(input.rbegin(), input.rend());
        return net::OK;
    }

private:
    std::thread::id* signed_on_;
};

TEST_F(SslPlatformKeyTest, ThreadedKeySignsOnThePlatformKeyThreadAndRepliesToTheCaller)
{
    // Gives the test thread a task loop, which the asynchronous reply needs in order to run here.
    // It has to exist before Sign is called.
    base::SingleThreadTaskExecutor executor;
    std::thread::id signed_on;
    auto key = net::WrapSSLPlatformKey(std::make_unique<RecordingKey>(&signed_on));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetProviderName(), "recording");
    base::RunLoop loop;
    std::thread::id replied_on;
    // Starts at a value other than net::OK, so the check below cannot pass unless the reply has
    // set it.
    int error = 1;
    std::vector<uint8_t> sig;
    // The lambda captures locals by reference. That holds because loop.Run() does not return until
    // the reply has filled them in and called Quit.
    key->Sign(net::SSL_SIGN_RSA_PKCS1_SHA256, {1, 2, 3}, [&](int e, std::vector<uint8_t> s) {
        replied_on = std::this_thread::get_id();
        error = e;
        sig = std::move(s);
        loop.Quit();
    });
    key.reset();  // a key released mid-sign still answers
    // Blocks until the reply quits the loop. The captured values are read only after this point,
    // so they need no lock.
    loop.Run();
    EXPECT_EQ(error, net::OK);
    EXPECT_EQ(sig, (std::vector<uint8_t>{3, 2, 1}));
    // The two thread checks belong together: the signing must leave the caller's thread, and the
    // answer must come back to it.
    EXPECT_NE(signed_on, std::this_thread::get_id());
    EXPECT_EQ(replied_on, std::this_thread::get_id());

    // From a thread without a task loop, as OpenSSL's callbacks run.
    std::thread::id first = signed_on;
    key = net::WrapSSLPlatformKey(std::make_unique<RecordingKey>(&signed_on));
    int waited = 1;
    // The empty input makes RecordingKey fail, so this also shows that an error code travels back
    // through the blocking call. join() ends the thread before waited and signed_on are read.
    std::thread([&] { waited = key->SignAndWait(net::SSL_SIGN_RSA_PKCS1_SHA256, {}, &sig); }).join();
    EXPECT_EQ(waited, net::ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED);
    EXPECT_EQ(signed_on, first);  // one shared thread
    EXPECT_EQ(net::WrapSSLPlatformKey(nullptr), nullptr);
}

TEST_F(SslPlatformKeyTest, CertManagerKeySignsThroughTheAdapterByUri)
{
    // Set before the key is made and used, so that "client" is looked up among the suite's files.
    // The variable is process-wide, which is why the test unsets it at its end.
    setenv("MIVO_WEB_CERT_DIR", dir_.c_str(), 1);
    net::CertManagerPlatformKey key("client");
    EXPECT_EQ(key.GetProviderName(), "MIVO cert manager");
    // The comparison covers the order as well as the content, because the list is a ranking of
    // preferences.
    EXPECT_EQ(key.GetAlgorithmPreferences(),
              (std::vector<uint16_t>{0x0401, 0x0501, 0x0601, 0x0201, 0x0804, 0x0805, 0x0806}));
    const std::vector<uint8_t> input = {9, 8, 7, 6};
    std::vector<uint8_t> sig;
    ASSERT_EQ(key.Sign(net::SSL_SIGN_RSA_PSS_RSAE_SHA256, input, &sig), net::OK);
    // The whole buffer comes back: a 2048-bit RSA signature fills it.
    ASSERT_EQ(sig.size(), 256u);
    EVP_PKEY* pub = PublicKeyOf(File("rsa.pem"));
    // Checking against rsa.pem proves that the name led to the intended private key, since
    // app/client.key is a copy of that certificate's key.
    EXPECT_TRUE(Verifies(pub, net::SSL_SIGN_RSA_PSS_RSAE_SHA256, input, sig));
    EVP_PKEY_free(pub);

    // An unknown name does not fail at construction; the error appears when Sign is called. sig
    // still holds 256 bytes from the successful call, so the empty check proves that a failed sign
    // clears old output.
    net::CertManagerPlatformKey missing("nobody");
    EXPECT_EQ(missing.Sign(net::SSL_SIGN_RSA_PKCS1_SHA256, input, &sig), net::ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED);
    EXPECT_TRUE(sig.empty());
    unsetenv("MIVO_WEB_CERT_DIR");
}

// Forwards to a key and records the schemes the handshake asked for.
class SchemeRecorder : public net::ThreadedSSLPrivateKeyDelegate {
public:
    // Owns the wrapped key but only borrows the vector, which must outlive every sign.
    SchemeRecorder(std::unique_ptr<net::ThreadedSSLPrivateKeyDelegate> key, std::vector<uint16_t>* schemes)
        : key_(std::move(key)), schemes_(schemes)
    {
    }
    std::string GetProviderName() override { return key_->GetProviderName(); }
    std::vector<uint16_t> GetAlgorithmPreferences() override { return key_->GetAlgorithmPreferences(); }
    // The scheme is recorded before the call is forwarded, so a sign that fails would be listed
    // too. Once wrapped by WrapSSLPlatformKey this runs on the platform-key thread, and the test
    // reads the list only after the handshake is over.
    int Sign(uint16_t algorithm, const std::vector<uint8_t>& input, std::vector<uint8_t>* signature) override
    {
        schemes_->push_back(algorithm);
        return key_->Sign(algorithm, input, signature);
    }

private:
    std::unique_ptr<net::ThreadedSSLPrivateKeyDelegate> key_;
    std::vector<uint16_t>* schemes_;
};

// "openssl s_server -Verify 1" over TLS 1.3 on a loopback port: it insists
// on a client certificate signed by the test's RSA root.
class TlsServer {
public:
    explicit TlsServer(const std::string& dir)
    {
        // The probe socket finds a free port: binding with port 0 lets the kernel choose one, and
        // getsockname reads back the choice.
        int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The port has to be released before the child starts, because the server binds it itself.
        close(probe);
        pid_ = fork();
        if (pid_ == 0) {
            std::string port = std::to_string(port_);
            // The server presents the EC certificate and accepts clients that chain to the RSA
            // one. With -www it answers a request with an HTTP status page, which the tests
            // recognise by its first line.
            execlp("openssl", "openssl", "s_server", "-quiet", "-tls1_3", "-Verify", "1", "-www", "-accept",
                   port.c_str(), "-cert", (dir + "/ec.pem").c_str(), "-key", (dir + "/ec.key").c_str(), "-CAfile",
                   (dir + "/rsa.pem").c_str(), static_cast<char*>(nullptr));
            // Reached only when execlp fails. _exit ends the child without running the exit
            // handlers or flushing the stdio buffers it inherited from the test process.
            _exit(127);
        }
    }
    ~TlsServer()
    {
        // The signal goes first because s_server keeps serving until it is stopped. waitpid then
        // reaps the child, so no zombie is left behind.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // A connected socket, or -1 when the server never listens.
    int Connect() const
    {
        // The child needs time to start listening, so a refused connection is retried: 100
        // attempts with 50 ms between them give it about 5 seconds. Each attempt uses a new
        // socket, since one whose connect failed cannot be relied on for another try. The caller
        // closes the returned descriptor.
        for (int attempt = 0; attempt < 100; ++attempt) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(port_);
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
            close(fd);
            usleep(50 * 1000);
        }
        return -1;
    }

private:
public:
    // In host byte order: the constructor converts with ntohs, and Connect converts back with
    // htons.
    uint16_t port() const { return port_; }

private:
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// A TLS 1.3 client over fd that offers cert and key; the server's answer
// to one request, "" when the handshake or the request fails.
std::string FetchWithClientCertificate(int fd, X509* cert, EVP_PKEY* key)
{
    // The SSL context is created in the platform keys' library context and with their property
    // query, so the algorithms the handshake fetches are looked up there and can work with a
    // wrapped key.
    SSL_CTX* ctx = SSL_CTX_new_ex(net::SSLPlatformKeyLibraryContext(), net::kSSLPlatformKeyPropertyQuery,
                                  TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL* ssl = SSL_new(ctx);
    std::string reply;
    // The conditions run in order and stop at the first failure, leaving reply empty.
    // SSL_check_private_key compares public halves only, so a key that cannot sign gets past it
    // and fails in SSL_connect.
    if (SSL_use_PrivateKey(ssl, key) == 1 && SSL_use_certificate(ssl, cert) == 1 && SSL_check_private_key(ssl) == 1 &&
        SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1) {
        const char request[] = "GET / HTTP/1.0\r\n\r\n";
        // sizeof counts the terminating zero, which must not be sent, hence the - 1.
        if (SSL_write(ssl, request, sizeof(request) - 1) > 0) {
            char buf[4096];
            int n;
            while ((n = SSL_read(ssl, buf, sizeof(buf))) > 0) reply.append(buf, n);
        }
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    // SSL_set_fd does not make the SSL object the owner of the descriptor, so it is closed here on
    // every path. Callers must not use or close fd afterwards.
    close(fd);
    return reply;
}

TEST_F(SslPlatformKeyTest, HandshakeSignsThroughEachPlatformKeyWithRsaPss)
{
    setenv("MIVO_WEB_CERT_DIR", dir_.c_str(), 1);
    TlsServer server(dir_);
    std::string pem = File("rsa.pem");
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(cert, nullptr);
    EVP_PKEY* pub = X509_get_pubkey(cert);

    std::string p8 = File("rsa.p8");
    const unsigned char* at = reinterpret_cast<const unsigned char*>(p8.data());
    struct Case {
        const char* what;
        std::unique_ptr<net::ThreadedSSLPrivateKeyDelegate> key;
    };
    // Filled with push_back because Case holds a unique_ptr, and the elements of an initializer
    // list can only be copied.
    std::vector<Case> cases;
    cases.push_back({"file key", std::make_unique<net::EvpPlatformKey>(
                                     d2i_AutoPrivateKey(nullptr, &at, static_cast<long>(p8.size())))});
    cases.push_back({"certificate manager key", std::make_unique<net::CertManagerPlatformKey>("client")});
    for (auto& c : cases) {
        std::vector<uint16_t> schemes;
        // The recorder sits inside the threaded wrapper, so it sees exactly the schemes that reach
        // the platform key.
        auto key = net::WrapSSLPlatformKey(std::make_unique<SchemeRecorder>(std::move(c.key), &schemes));
        // Combines the threaded key with the certificate's public half into an EVP_PKEY. OpenSSL
        // can match it to the certificate, while the signing itself goes to the platform key.
        EVP_PKEY* wrapped = net::WrapKeyForOpenSSL(key, pub);
        ASSERT_NE(wrapped, nullptr) << c.what;
        int fd = server.Connect();
        ASSERT_GE(fd, 0);
        std::string reply = FetchWithClientCertificate(fd, cert, wrapped);
        // rfind with position 0 looks only at the start of the string, so this is a prefix test.
        // An empty reply gives npos and fails.
        EXPECT_EQ(reply.rfind("HTTP/1.0 200 ok", 0), 0u) << c.what << ": " << reply;
        // Exactly one entry is expected: a TLS 1.3 client signs once per handshake, in its
        // CertificateVerify message.
        EXPECT_EQ(schemes, std::vector<uint16_t>{net::SSL_SIGN_RSA_PSS_RSAE_SHA256}) << c.what;
        EVP_PKEY_free(wrapped);
    }

    // A key that fails to sign fails the handshake: nothing is sent unsigned.
    auto failing = net::WrapSSLPlatformKey(std::make_unique<net::CertManagerPlatformKey>("nobody"));
    // The public half still matches the certificate, so signing is the one step that can go wrong
    // here.
    EVP_PKEY* wrapped = net::WrapKeyForOpenSSL(failing, pub);
    ASSERT_NE(wrapped, nullptr);
    int fd = server.Connect();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FetchWithClientCertificate(fd, cert, wrapped), "");
    EVP_PKEY_free(wrapped);
    EVP_PKEY_free(pub);
    X509_free(cert);
    unsetenv("MIVO_WEB_CERT_DIR");
}

TEST_F(SslPlatformKeyTest, ClientSocketVerifiesTheServerThenAnswersItsCertificateRequest)
{
    TlsServer server(dir_);
    auto chain = X509Certificate::CreateCertificateListFromBytes(File("rsa.pem"), X509Certificate::FORMAT_AUTO);
    ASSERT_EQ(chain.size(), 1u);
    // Each verifier trusts a single file. The server's certificate is self-signed, so trusting
    // ec.pem accepts it, and trusting rsa.pem leaves its issuer unknown.
    net::CertVerifyProcOpenSSL trusts_server(dir_ + "/ec.pem");
    net::CertVerifyProcOpenSSL trusts_other(dir_ + "/rsa.pem");
    // Stands in for a pin check. It refuses whatever the verifier decided, which shows that the
    // hook's result replaces a successful one.
    const auto pins_refused = [](const std::string&, int, net::CertVerifyResult*) {
        return static_cast<int>(net::ERR_SSL_PINNED_KEY_NOT_IN_CERT_CHAIN);
    };
    // connect_result, served and asked are separate because they can differ. Without a certificate
    // Connect still returns net::OK, since a TLS 1.3 client finishes its side before the server
    // has judged the certificate; the refusal shows only as a missing reply. When the server fails
    // verification the certificate callback must not run at all, so asked is false.
    struct Case {
        const char* what;
        net::CertVerifyProc* verifier;
        net::SSLClientSocketImpl::VerifyResultHook verify_hook;
        bool offer_certificate;
        int connect_result;
        bool served;
        bool asked;
    } cases[] = {
        {"certificate offered", &trusts_server, nullptr, true, net::OK, true, true},
        {"no certificate: the server refuses", &trusts_server, nullptr, false, net::OK, false, true},
        {"unknown issuer", &trusts_other, nullptr, true, net::ERR_CERT_AUTHORITY_INVALID, false, false},
        {"pin check refuses after the verifier", &trusts_server, pins_refused, true,
         net::ERR_SSL_PINNED_KEY_NOT_IN_CERT_CHAIN, false, false},
    };
    std::string p8 = File("rsa.p8");
    for (const auto& c : cases) {
        std::vector<net::SSLCertRequestInfo> requests;
        net::SSLClientSocketImpl socket("tls.test.invalid", server.port(), c.verifier, c.verify_hook,
                                        [&](const net::SSLCertRequestInfo& info) {
                                            requests.push_back(info);
                                            net::ClientCertSelection selection;
                                            // When nothing is offered the selection stays empty,
                                            // which means going on without a certificate, not
                                            // aborting the handshake.
                                            if (c.offer_certificate) {
                                                selection.cert = chain[0];
                                                selection.key = net::WrapEvpPrivateKeyDer(p8);
                                            }
                                            return selection;
                                        });
        int fd = server.Connect();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(socket.Connect(fd), c.connect_result) << c.what;
        std::string reply, part;
        if (c.connect_result == net::OK && socket.Write("GET / HTTP/1.0\r\n\r\n") > 0) {
            while (socket.Read(&part, 4096) > 0) reply += part;
        }
        close(fd);
        EXPECT_EQ(reply.rfind("HTTP/1.0 200 ok", 0) == 0, c.served) << c.what << ": " << reply;
        // This has to be an ASSERT, because the checks below index requests[0].
        ASSERT_EQ(requests.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            // The request names the host the socket was given, not the loopback address it is
            // connected to.
            EXPECT_EQ(requests[0].host_and_port, "tls.test.invalid:" + std::to_string(server.port()));
            EXPECT_EQ(requests[0].cert_authorities.size(), 1u) << c.what;  // the server's CA file: the RSA root
        }
    }
}

// Answers the way the test says; records what it was asked.
class AnsweringHandler : public CefRequestHandler {
public:
    // While this is empty the handler returns false and lets the callback go unanswered, which the
    // last part of the test relies on.
    std::function<void(CefRefPtr<CefSelectClientCertificateCallback>)> answer;
    int asked = 0;
    std::vector<CefString> key_types;
    bool OnSelectClientCertificate(CefRefPtr<CefBrowser>, bool, const CefString&, int,
                                   const std::vector<CefString>& types, const std::vector<CefString>&,
                                   CefRefPtr<CefSelectClientCertificateCallback> callback) override
    {
        ++asked;
        key_types = types;
        if (answer) answer(callback);
        // The cast is needed because std::function converts to bool only explicitly.
        return static_cast<bool>(answer);
    }
    IMPLEMENT_REFCOUNTING(AnsweringHandler);
};

// Writes the chosen certificate and key into a selection owned by the caller, which must outlive
// this object. It turns the delegate's callback into a plain result, and that works only if the
// answer arrives before the caller reads the selection.
class SelectionInto : public content::ClientCertificateDelegate {
public:
    explicit SelectionInto(net::ClientCertSelection* out) : out_(out) {}
    void ContinueWithCertificate(std::shared_ptr<net::X509Certificate> cert,
                                 std::shared_ptr<net::ThreadedSSLPrivateKey> key) override
    {
        out_->cert = std::move(cert);
        out_->key = std::move(key);
    }

private:
    net::ClientCertSelection* out_;
};

TEST_F(SslPlatformKeyTest, HostSelectsByFilesOrUriAndARefusalHoldsUntilTheCacheIsCleared)
{
    setenv("MIVO_WEB_CERT_DIR", dir_.c_str(), 1);
    // Runs each UI step at once on the calling thread. Without this the socket's callback could
    // return its selection before the handler had answered.
    alloy::SetUiRunnerForTesting([](const char*, std::function<void()> step) { step(); });
    // Makes dir_ the module directory, so the bare file names the steps pass to Select, such as
    // rsa.p8, are found among the suite's files.
    base::PathService::Override(base::DIR_MODULE, base::FilePath(dir_));
    TlsServer server(dir_);
    net::CertVerifyProcOpenSSL verifier(dir_ + "/ec.pem");
    CefRefPtr<AnsweringHandler> handler(new AnsweringHandler);
    // One connection; whether the server served it.
    auto fetch = [&] {
        net::SSLClientSocketImpl socket("tls.test.invalid", server.port(), &verifier, nullptr,
                                        [&](const net::SSLCertRequestInfo& info) {
                                            net::ClientCertSelection selection;
                                            alloy::SelectClientCertificate(nullptr, handler.get(), info,
                                                                           std::make_unique<SelectionInto>(&selection));
                                            return selection;
                                        });
        int fd = server.Connect();
        std::string reply, part;
        if (fd >= 0 && socket.Connect(fd) == net::OK && socket.Write("GET / HTTP/1.0\r\n\r\n") > 0) {
            while (socket.Read(&part, 4096) > 0) reply += part;
        }
        if (fd >= 0) close(fd);
        return reply.rfind("HTTP/1.0 200 ok", 0) == 0;
    };
    // Sets the API version that decides how Select's arguments are read: as a key file and a chain
    // file at 9, as a URI at 10, where the second argument has no effect.
    auto api = [](const char* version) {
        CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("user-api-version", version);
    };
    using Callback = CefRefPtr<CefSelectClientCertificateCallback>;
    // The steps depend on their order because they share one refusal cache. An unusable key file
    // and an ignore leave the host open to be asked again. The cancel is remembered, so the last
    // step is not asked and fails although its answer would be good.
    struct Step {
        const char* what;
        const char* version;
        std::function<void(Callback)> answer;  // null: the callback is dropped
        bool served;
        int asked;
    } steps[] = {
        {"API 9: key and chain files", "9", [](Callback c) { c->Select("rsa.p8", "rsa.pem"); }, true, 1},
        {"API 10: a certificate-manager URI", "10", [](Callback c) { c->Select("client", "ignored"); }, true, 1},
        {"API 9: a key file with the wrong format", "9", [](Callback c) { c->Select("rsa.key", "rsa.pem"); }, false, 1},
        {"ignore", "9", [](Callback c) { c->Ignore(); }, false, 1},
        {"asked again after ignore, then cancel", "9", [](Callback c) { c->Cancel(); }, false, 1},
        {"refused host:port is not asked", "9", [](Callback c) { c->Select("rsa.p8", "rsa.pem"); }, false, 0},
    };
    for (const auto& step : steps) {
        api(step.version);
        handler->asked = 0;
        handler->answer = step.answer;
        EXPECT_EQ(fetch(), step.served) << step.what;
        EXPECT_EQ(handler->asked, step.asked) << step.what;
    }
    // These are the types from the fifth step, the last one in which the handler was asked.
    EXPECT_EQ(handler->key_types, (std::vector<CefString>{"RSA", "ECDSA"}));

    // The handler still holds the last step's valid answer. Clearing the cache alone is therefore
    // enough to have it asked once more and the page served.
    alloy::ClearClientAuthenticationCache();
    handler->asked = 0;
    EXPECT_TRUE(fetch());
    EXPECT_EQ(handler->asked, 1);

    // A handler that drops the callback refuses as a cancel does.
    handler->answer = nullptr;
    EXPECT_FALSE(fetch());
    handler->answer = [](Callback c) { c->Select("rsa.p8", "rsa.pem"); };
    handler->asked = 0;
    // The handler would now give a valid answer, but it is not asked: the dropped callback was
    // remembered as a refusal.
    EXPECT_FALSE(fetch());
    EXPECT_EQ(handler->asked, 0);
    // The cache and the UI runner are global to the process, so both are put back for the tests
    // that follow.
    alloy::ClearClientAuthenticationCache();
    alloy::SetUiRunnerForTesting(nullptr);
    unsetenv("MIVO_WEB_CERT_DIR");
}

}  // namespace
