/*
 * Checks certificate verification, host name matching, status mapping, key hash text and the
 * fetching of issuer certificates over HTTP. The CertVerifyTest suite builds a small certificate
 * hierarchy in a temporary directory by running the openssl tool, so that tool must be installed,
 * and then holds the verifier's verdicts against both a table and the tool's own. The later tests
 * need no files; the fetcher is run against a loopback server that lives for a single connection.
 * OneShotServer answers from its own thread, since FetchCaIssuers returns only with the result.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "net/cert/cert_verify_proc.h"

namespace {

using net::CertVerifyResult;
using net::X509Certificate;

// Set once by SetUpTestSuite and read by the fixture's helpers and tests; it has no trailing
// slash, so each use adds one.
std::string g_dir;

// A file that cannot be opened yields an empty string, not an error; a chain built from it then
// comes out null and the test's ASSERT_TRUE on the certificate catches it.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Zero means that the shell ran and the command succeeded. The tool's output is discarded, so a
// failed set-up step has to be rerun by hand to see its message.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Certificates made with the openssl tool: root -> intermediate -> leaves.
class CertVerifyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/cert_verify_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        g_dir = tmpl;
        const std::string d = "cd " + g_dir + " && ";
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before openssl reads it.
        std::ofstream(g_dir + "/ca.ext") << "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n";
        std::ofstream(g_dir + "/leaf.ext")
            << "basicConstraints=CA:FALSE\n"
               "subjectAltName=DNS:www.test.invalid,DNS:*.wild.test.invalid,IP:127.0.0.1\n";
        ASSERT_EQ(Shell(d + "openssl req -x509 " + key + " -keyout root.key -out root.pem -subj /CN=Test-Root -days 30 "
                          "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign"), 0);
        // Order matters from here on: each signing step needs the key and certificate of its
        // issuer, so the root comes first, then the intermediate, then the leaves.
        ASSERT_EQ(Shell(d + "openssl req " + key + " -keyout inter.key -out inter.csr -subj /CN=Test-Intermediate"), 0);
        ASSERT_EQ(Shell(d + "openssl x509 -req -in inter.csr -CA root.pem -CAkey root.key -days 30 -extfile ca.ext "
                          "-out inter.pem"), 0);
        // The common name is deliberately absent from the alternative names in leaf.ext, so a
        // match on it would show that the wrong field was consulted.
        ASSERT_EQ(Shell(d + "openssl req " + key + " -keyout leaf.key -out leaf.csr -subj /CN=not-a-name-used"), 0);
        ASSERT_EQ(Shell(d + "openssl x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key -days 30 -extfile leaf.ext "
                          "-out leaf.pem"), 0);
        // Same request and issuer as leaf.pem, but the negative day count puts the end of validity
        // in the past, leaving the date as the only fault.
        ASSERT_EQ(Shell(d + "openssl x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key -days -1 -extfile leaf.ext "
                          "-out expired.pem"), 0);
        // This one carries the right host name, so it can fail only for lack of a trusted issuer.
        ASSERT_EQ(Shell(d + "openssl req -x509 " + key + " -keyout self.key -out self.pem -subj /CN=www.test.invalid "
                          "-days 30 -addext subjectAltName=DNS:www.test.invalid"), 0);
    }
    static void TearDownTestSuite() { Shell("rm -rf " + g_dir); }

    // Files must be given leaf first, as their order becomes the order of the chain. A PEM file
    // holding several certificates contributes them all, in file order.
    static std::shared_ptr<X509Certificate> Chain(std::initializer_list<const char*> files)
    {
        std::vector<std::string> der;
        for (const char* f : files) {
            std::vector<std::string> one = X509Certificate::DERChainFromPEM(ReadFile(g_dir + "/" + f));
            der.insert(der.end(), one.begin(), one.end());
        }
        return X509Certificate::CreateFromDERCertChain(der);
    }
    // The openssl tool's verdict on the same files.
    static bool OpenSSLVerifies(const std::string& leaf, bool with_intermediate)
    {
        // Only root.pem is trusted; -untrusted merely offers the intermediate for building the
        // path. Leaving it out reproduces the "missing intermediate" case for the tool too.
        std::string cmd = "cd " + g_dir + " && openssl verify -CAfile root.pem " +
                          (with_intermediate ? "-untrusted inter.pem " : "") + leaf;
        return Shell(cmd) == 0;
    }
};

TEST_F(CertVerifyTest, VerdictsCarryTheStatusBitsAndAgreeWithOpenSSL)
{
    // Each case has at most one fault, so the expected status is a single bit, or 0 for the good
    // chain, and error is the net error that belongs to it.
    struct Case {
        const char* name;
        const char* leaf;
        bool with_intermediate;
        const char* host;
        net::CertStatus status;
        int error;
    } cases[] = {
        {"good", "leaf.pem", true, "www.test.invalid", 0, net::OK},
        {"expired leaf", "expired.pem", true, "www.test.invalid", net::CERT_STATUS_DATE_INVALID,
         net::ERR_CERT_DATE_INVALID},
        {"wrong host", "leaf.pem", true, "other.test.invalid", net::CERT_STATUS_COMMON_NAME_INVALID,
         net::ERR_CERT_COMMON_NAME_INVALID},
        {"missing intermediate", "leaf.pem", false, "www.test.invalid", net::CERT_STATUS_AUTHORITY_INVALID,
         net::ERR_CERT_AUTHORITY_INVALID},
        {"self-signed leaf", "self.pem", false, "www.test.invalid", net::CERT_STATUS_AUTHORITY_INVALID,
         net::ERR_CERT_AUTHORITY_INVALID},
    };
    // The root made for this suite is the only anchor given here, and one verifier serves all
    // cases, so a verdict must not depend on those before it.
    net::CertVerifyProcOpenSSL proc(g_dir + "/root.pem");
    for (const Case& c : cases) {
        std::shared_ptr<X509Certificate> cert =
            c.with_intermediate ? Chain({c.leaf, "inter.pem"}) : Chain({c.leaf});
        ASSERT_TRUE(cert) << c.name;
        CertVerifyResult result;
        EXPECT_EQ(proc.Verify(*cert, c.host, 0, &result), c.error) << c.name;
        EXPECT_EQ(result.cert_status, c.status) << c.name;
        // The tool checks no host name, so only the chain verdict compares.
        bool chain_ok = !(c.status & ~net::CERT_STATUS_COMMON_NAME_INVALID);
        // A wrong host does not spoil the chain: with only the name bit set, chain_ok is true, the
        // tool must accept the files, and the checks below still expect a full verified chain.
        EXPECT_EQ(chain_ok, OpenSSLVerifies(c.leaf, c.with_intermediate)) << c.name;
        if (chain_ok) {
            ASSERT_TRUE(result.verified_cert) << c.name;
            // Two certificates went in and three come out, because the verifier adds the root it
            // found.
            EXPECT_EQ(result.verified_cert->der_chain().size(), 3u) << c.name;  // leaf, intermediate, root
            ASSERT_EQ(result.public_key_hashes.size(), 3u) << c.name;
            net::HashValue leaf_hash;
            ASSERT_TRUE(X509Certificate::SpkiHash(cert->cert_der(), &leaf_hash));
            EXPECT_EQ(result.public_key_hashes[0], leaf_hash) << c.name;  // leaf first
            // Being trusted through the given root file is not the same as being a known root, so
            // the flag must stay false even for the good chain.
            EXPECT_FALSE(result.is_issued_by_known_root) << c.name;
        }
    }
}

TEST_F(CertVerifyTest, HostNamesMatchOnlyTheAlternativeNames)
{
    std::shared_ptr<X509Certificate> cert = Chain({"leaf.pem"});
    ASSERT_TRUE(cert);
    struct Case {
        const char* host;
        bool match;
    } cases[] = {
        {"www.test.invalid", true},    {"WWW.Test.Invalid", true},     {"www.test.invalid.", true},
        {"test.invalid", false},       {"x.wild.test.invalid", true},  {"a.x.wild.test.invalid", false},
        {"wild.test.invalid", false},  {"127.0.0.1", true},            {"127.0.0.2", false},
        {"not-a-name-used", false},    {"", false},                    {"[::1]", false},
    };
    // The table fixes the matching rules: case and one trailing dot are ignored, a wildcard stands
    // for exactly one label (x.wild matches; a.x.wild and wild itself do not), and an IP address
    // must equal a listed one.
    for (const Case& c : cases) EXPECT_EQ(cert->VerifyNameMatch(c.host), c.match) << c.host;
    // The explicit length, 16 + 1 + 5 = 22, keeps the NUL and the text behind it in the string.
    // Matching that stopped at the NUL would see a listed name and wrongly accept it.
    EXPECT_FALSE(cert->VerifyNameMatch(std::string("www.test.invalid\0.evil", 22)));
    // The common name is readable, so its refusal in the table comes from the matching rule and
    // not from a missing field.
    EXPECT_EQ(cert->subject_common_name(), "not-a-name-used");
}

TEST(CertStatusTest, MostSeriousErrorWins)
{
    // Together the pairs give the precedence: INVALID over the missing pin, that over
    // AUTHORITY_INVALID, that over DATE_INVALID, and SELF_SIGNED_LEAF last. The self-signed bit
    // alone reports the authority error, yet gives way to a date error. Bit 9 has no error of its
    // own here and must still not come out as OK.
    struct Case {
        net::CertStatus status;
        int error;
    } cases[] = {
        {0, net::OK},
        {1u << 16, net::OK},  // not an error bit
        {net::CERT_STATUS_DATE_INVALID | net::CERT_STATUS_AUTHORITY_INVALID, net::ERR_CERT_AUTHORITY_INVALID},
        {net::CERT_STATUS_INVALID | net::CERT_STATUS_PINNED_KEY_MISSING, net::ERR_CERT_INVALID},
        {net::CERT_STATUS_PINNED_KEY_MISSING | net::CERT_STATUS_AUTHORITY_INVALID,
         net::ERR_SSL_PINNED_KEY_NOT_IN_CERT_CHAIN},
        {net::CERT_STATUS_SELF_SIGNED_LEAF, net::ERR_CERT_AUTHORITY_INVALID},
        {net::CERT_STATUS_SELF_SIGNED_LEAF | net::CERT_STATUS_DATE_INVALID, net::ERR_CERT_DATE_INVALID},
        {1u << 9, net::ERR_UNEXPECTED},
    };
    for (const Case& c : cases) EXPECT_EQ(net::MapCertStatusToNetError(c.status), c.error) << std::hex << c.status;
}

TEST(HashValueTest, TextFormRoundTripsAndRejectsOthers)
{
    std::array<uint8_t, 32> bytes;
    // The largest value is 31 * 7 = 217, which fits a byte, so all 32 values differ and a swapped
    // or lost byte would show in the round trip.
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    net::HashValue h(bytes), back;
    ASSERT_TRUE(back.FromString(h.ToString()));
    EXPECT_EQ(back, h);
    // Drops the seven characters of "sha256/" and leaves the bare base64, from which the bad forms
    // are built: a doubled slash, another algorithm, a digest one character short, and none at
    // all.
    std::string b64 = h.ToString().substr(7);
    for (const std::string& bad : {"sha256//" + b64, "sha1/" + b64, "sha256/" + b64.substr(1), std::string("sha256/")})
        EXPECT_FALSE(back.FromString(bad)) << bad;
}

TEST(X509CertificateTest, BadInputIsRefused)
{
    // Refusal is a null pointer for a chain and an empty list for PEM text, so callers must test
    // for these. Correct BEGIN and END lines are not enough when what they enclose is no
    // certificate.
    EXPECT_EQ(X509Certificate::CreateFromDERCertChain({}), nullptr);
    EXPECT_EQ(X509Certificate::CreateFromDERCertChain({"\x30\x03\x02\x01\x01"}), nullptr);
    EXPECT_TRUE(X509Certificate::DERChainFromPEM("no pem here").empty());
    EXPECT_TRUE(X509Certificate::DERChainFromPEM("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")
                    .empty());
}

}  // namespace

#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "net/base/net_errors.h"
#include "net/cert/cert_net_fetcher.h"

namespace {

// Answers one connection on loopback with a fixed response (none: hold the
// connection open until the client gives up).
class OneShotServer {
public:
    // The port is left at zero, so the kernel picks a free one and getsockname reads it back for
    // url(). The socket is already listening when the thread starts, so a client may connect as
    // soon as the constructor returns, even before accept is reached.
    explicit OneShotServer(std::string response) : response_(std::move(response))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(fd_, 1);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            // Fails when the destructor shuts the listening socket down before a client came; the
            // thread then simply ends.
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            ssize_t n = ::recv(c, buf, sizeof(buf), 0);
            request_.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
            if (!response_.empty()) {
                // A client may hang up early, as when the body exceeds its limit; MSG_NOSIGNAL
                // turns that into an error return where SIGPIPE would kill the test process.
                ssize_t ignored = ::send(c, response_.data(), response_.size(), MSG_NOSIGNAL);
                (void)ignored;
            } else {
                ::recv(c, buf, sizeof(buf), 0);  // until the client closes
            }
            ::close(c);
        });
    }
    ~OneShotServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        // The shutdown before this wakes a pending accept but not a connection already taken, so
        // with a silent server the join lasts until the client closes. The descriptor is closed
        // only afterwards, while no thread can still be using its number.
        thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string request_;

private:
    std::string response_;
    int fd_;
    int port_ = 0;
    std::thread thread_;
};

TEST(CertNetFetcherTest, FetchesOverLoopbackWithinLimits)
{
    net::CertNetFetcherHttp fetcher;
    std::vector<uint8_t> body;
    {
        // There is no Content-Length, so the closing of the connection marks the end of the body,
        // which must arrive as exactly these five bytes.
        OneShotServer server("HTTP/1.0 200 OK\r\nContent-Type: application/pkix-cert\r\n\r\n\x30\x03\x02\x01\x05");
        ASSERT_EQ(fetcher.FetchCaIssuers(server.url("/ca.der"), 5000, 1024, &body), net::OK);
        EXPECT_EQ(body, (std::vector<uint8_t>{0x30, 0x03, 0x02, 0x01, 0x05}));
    }
    // Only the silent server is meant to run out of time; the others get
    // time enough to answer on a loaded machine.
    struct Case {
        const char* what;
        std::string response;
        size_t max_bytes;
        int timeout_ms;
        int error;
    } cases[] = {
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", 1024, 5000, net::ERR_HTTP_RESPONSE_CODE_FAILURE},
        {"too large", "HTTP/1.0 200 OK\r\n\r\n" + std::string(100, 'x'), 10, 5000, net::ERR_FILE_TOO_BIG},
        {"not HTTP", "garbage\r\n\r\n", 1024, 5000, net::ERR_INVALID_RESPONSE},
        {"no answer", "", 1024, 300, net::ERR_TIMED_OUT},
    };
    for (const Case& c : cases) {
        // A fresh server for each case, since one answers a single connection.
        OneShotServer server(c.response);
        EXPECT_EQ(fetcher.FetchCaIssuers(server.url("/x"), c.timeout_ms, c.max_bytes, &body), c.error) << c.what;
        // body still holds the five bytes of the successful fetch when the first case runs, so
        // this also shows that a failed fetch clears the output.
        EXPECT_TRUE(body.empty()) << c.what;
    }
    // URLs to be refused: other schemes, a space or line break inside, user info, port 0, a port
    // above 65535 and a missing host. Only failure is asked for, not a particular error code.
    for (const char* bad : {"https://127.0.0.1/x", "ftp://a/b", "http://a b/", "http://h/\r\nX: y", "http://u@h/",
                            "http://h:0/", "http://h:99999/", "http://"})
        EXPECT_NE(fetcher.FetchCaIssuers(bad, 300, 1024, &body), net::OK) << bad;
}

}  // namespace
