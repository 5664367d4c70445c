// The platform certificate verifier over chains made with the openssl tool:
// the system bundle, user roots and host anchors of the certificate
// directory, missing intermediates fetched over AIA from a loopback server,
// and the platform's key pins.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "include/cef_command_line.h"
#include "net/cert/cert_status_flags.h"
#include "port/net/cert/cert_verify_proc_mivo.h"
#include "support/loopback_listener.h"
#include "support/test_root.h"

namespace {

using net::CertVerifyProcMIVO;
using net::CertVerifyResult;
using net::X509Certificate;

// Gives the raw status from system, which is 0 when the command line ends with exit code 0. The
// redirect is appended to the text, so in an "a && b" chain the shell applies it to the last
// command.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Reads in binary so that DER bytes come through unchanged. A file that can't be opened gives an
// empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Serves files by path over HTTP/1.0 and counts the requests.
class AiaServer {
public:
    // The socket is listening and port_ is filled in before the thread starts, so url() can be
    // used as soon as the constructor returns.
    AiaServer()
    {
        fd_ = web_view_test::ListenOnLoopback(&port_);
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: stop_ is set first, the shutdown wakes a blocked accept4 with an error,
    // and the descriptor is closed after the join, so its number can't be reused while Serve still
    // holds it.
    ~AiaServer()
    {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    // Takes the lock because Serve looks paths up on its own thread. A second Put for the same
    // path replaces the body.
    void Put(const std::string& path, const std::string& body)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[path] = body;
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_; }
    void ResetCount() { requests_ = 0; }

private:
    void Serve()
    {
        while (!stop_) {
            // Close-on-exec keeps the connection out of commands started through Shell. A child
            // holding a copy would keep it open after the close below, and the client waits for
            // that close.
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            char buffer[2048];
            ssize_t n = read(c, buffer, sizeof(buffer) - 1);
            std::string request(buffer, n > 0 ? static_cast<size_t>(n) : 0);
            // The path begins after the four characters of "GET ". For "GET /inter.der HTTP/1.0"
            // the next space is at 14, so 14 - 4 = 10 characters give "/inter.der".
            std::string path = request.substr(4, request.find(' ', 4) - 4);
            // Counted before the lookup, so requests answered with 404 count too; the fetch limit
            // test depends on that. It also comes before the reply, so a client that has its
            // answer is already in the count.
            ++requests_;
            // There is no Content-Length: in HTTP/1.0 the body ends where the connection closes.
            std::string response = "HTTP/1.0 404 Not Found\r\n\r\n";
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto found = files_.find(path);
                if (found != files_.end()) response = "HTTP/1.0 200 OK\r\n\r\n" + found->second;
            }
            (void)!write(c, response.data(), response.size());
            close(c);
        }
    }
    int fd_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::thread thread_;
};

// Holds the certificates and the AIA server for the whole suite, as making keys is slow. Two
// parallel hierarchies, "root" and "user", each have a root, an intermediate and a leaf; they
// differ in that "root" alone is in the system bundle. SetUp removes what single tests add to the
// certificate directory.
class CertVerifyMivoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The server comes first because its port is written into the leaves' AIA addresses below.
        server_ = new AiaServer;
        dir_ = web_view_test::Root() + "/certs_work";
        ASSERT_EQ(Shell("mkdir -p " + dir_), 0);
        const std::string d = "cd " + dir_ + " && ";
        // Leaves the private keys unencrypted, so openssl never stops to ask for a passphrase.
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        // The unnamed streams here and below are destroyed at the end of their statement, which
        // flushes the files before openssl reads them. The named stream "six" needs its explicit
        // close for the same reason.
        std::ofstream(dir_ + "/ca.ext") << "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n";
        std::ofstream(dir_ + "/leaf.ext") << "basicConstraints=CA:FALSE\nsubjectAltName=DNS:www.test.invalid\n"
                                          << "authorityInfoAccess=caIssuers;URI:" << server_->url("/inter.der") << "\n";
        std::ofstream six(dir_ + "/six.ext");
        six << "basicConstraints=CA:FALSE\nsubjectAltName=DNS:www.test.invalid\nauthorityInfoAccess=";
        // Writes /gone1 to /gone6, none of which is ever Put, so each answers 404. Six is one more
        // than the number of fetches the test expects.
        for (int i = 1; i <= 6; ++i) six << (i > 1 ? "," : "") << "caIssuers;URI:" << server_->url("/gone" + std::to_string(i));
        six << "\n";
        six.close();
        // ASSERT_EQ returns from the lambda alone, so the commands after a failed one still run
        // and report for themselves.
        auto ok = [&](const std::string& c) { ASSERT_EQ(Shell(d + c), 0) << c; };
        for (const char* root : {"root", "user"}) {
            ok(std::string("openssl req -x509 ") + key + " -keyout " + root + ".key -out " + root + ".pem -subj /CN=" +
               root + "-Root -days 30 -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign");
            ok(std::string("openssl req ") + key + " -keyout " + root + "-inter.key -out " + root +
               "-inter.csr -subj /CN=" + root + "-Intermediate");
            // The CA extensions have to come from ca.ext: "x509 -req" does not take extensions
            // over from the request by default, and without CA:TRUE the intermediate could not
            // issue the leaf.
            ok(std::string("openssl x509 -req -in ") + root + "-inter.csr -CA " + root + ".pem -CAkey " + root +
               ".key -days 30 -extfile ca.ext -out " + root + "-inter.pem");
            ok(std::string("openssl req ") + key + " -keyout " + root + "-leaf.key -out " + root +
               "-leaf.csr -subj /CN=www.test.invalid");
            // Both leaves share leaf.ext, so the user leaf also names /inter.der, which serves the
            // intermediate of "root". Tests on the user leaf therefore pass its own intermediate.
            ok(std::string("openssl x509 -req -in ") + root + "-leaf.csr -CA " + root + "-inter.pem -CAkey " + root +
               "-inter.key -days 30 -extfile leaf.ext -out " + root + "-leaf.pem");
        }
        // A lifetime of minus one day ends before the certificate is made. Request, issuer and
        // extensions are those of root-leaf.pem, so the date is what makes the verdict differ.
        ok("openssl x509 -req -in root-leaf.csr -CA root-inter.pem -CAkey root-inter.key -days -1 -extfile leaf.ext "
           "-out expired.pem");
        ok("openssl x509 -req -in root-leaf.csr -CA root-inter.pem -CAkey root-inter.key -days 30 -extfile six.ext "
           "-out six.pem");
        // Carries the right host name, so the missing trust is what fails it and not a name
        // mismatch.
        ok("openssl req -x509 " + key + " -keyout self.key -out self.pem -subj /CN=www.test.invalid -days 30 "
           "-addext subjectAltName=DNS:www.test.invalid");
        ok("openssl x509 -in root-inter.pem -outform DER -out root-inter.der");
        ok("openssl x509 -in user.pem -outform DER -out user.der");
        server_->Put("/inter.der", ReadFile(dir_ + "/root-inter.der"));
        // The system bundle under the platform root holds "root" only.
        ok("mkdir -p " + web_view_test::Root() + "/etc/ssl/certs && cp root.pem " + web_view_test::Root() +
           "/etc/ssl/certs/cacert.pem");
        certs_ = web_view_test::Root() + "/data/certificates";
        ok("mkdir -p " + certs_ + "/user " + certs_ + "/anchors");
    }
    // Deleting the server joins its thread. The bundle and the certificate directory go as well,
    // so that tests run later under the same root don't find them.
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
        Shell("rm -rf " + dir_ + " " + certs_ + " " + web_view_test::Root() + "/etc");
    }
    // Clears before each test and not after, so files left by a test that stopped at a failed
    // ASSERT don't reach the next one.
    void SetUp() override
    {
        Shell("rm -rf " + certs_ + "/user/* " + certs_ + "/anchors/* " + certs_ + "/pins.txt");
        CefCommandLine::GetGlobalCommandLine()->Reset();
        server_->ResetCount();
    }
    void TearDown() override { CefCommandLine::GetGlobalCommandLine()->Reset(); }

    // Joins the certificates of all files into one list in argument order, so callers name the
    // leaf first.
    static std::vector<std::string> Der(std::initializer_list<const char*> files)
    {
        std::vector<std::string> der;
        for (const char* f : files) {
            for (const std::string& one : X509Certificate::DERChainFromPEM(ReadFile(dir_ + "/" + f))) der.push_back(one);
        }
        return der;
    }
    static int Verify(std::initializer_list<const char*> files, CertVerifyResult* result = nullptr)
    {
        CertVerifyResult local;
        CertVerifyProcMIVO proc(std::make_shared<net::CertNetFetcherHttp>());
        std::shared_ptr<X509Certificate> chain = X509Certificate::CreateFromDERCertChain(Der(files));
        if (!chain) return -999;
        return proc.Verify(*chain, "www.test.invalid", 0, result ? result : &local);
    }
    // The openssl tool's verdict with the bundle as its only anchors.
    static bool OpenSSLAccepts(const char* leaf, const char* untrusted)
    {
        // With -untrusted the intermediate may be used to build the path but is no anchor itself.
        // A null pointer leaves the option out.
        std::string command = "cd " + dir_ + " && openssl verify -partial_chain -CAfile root.pem " +
                              (untrusted ? std::string("-untrusted ") + untrusted + " " : "") + leaf;
        return Shell(command) == 0;
    }
    static AiaServer* server_;
    static std::string dir_, certs_;
};
AiaServer* CertVerifyMivoTest::server_ = nullptr;
std::string CertVerifyMivoTest::dir_;
std::string CertVerifyMivoTest::certs_;

TEST_F(CertVerifyMivoTest, VerdictsAgreeWithTheOpenSSLTool)
{
    // The self-signed leaf and the user leaf expect the same error code, so the status bit is what
    // tells the two cases apart.
    struct Case {
        const char* leaf;
        const char* inter;
        int error;
        net::CertStatus bit;
    } cases[] = {
        {"root-leaf.pem", "root-inter.pem", net::OK, 0},
        {"self.pem", nullptr, net::ERR_CERT_AUTHORITY_INVALID, net::CERT_STATUS_SELF_SIGNED_LEAF},
        {"expired.pem", "root-inter.pem", net::ERR_CERT_DATE_INVALID, net::CERT_STATUS_DATE_INVALID},
        {"user-leaf.pem", "user-inter.pem", net::ERR_CERT_AUTHORITY_INVALID, net::CERT_STATUS_AUTHORITY_INVALID},
    };
    for (const Case& c : cases) {
        CertVerifyResult result;
        int rv = c.inter ? Verify({c.leaf, c.inter}, &result) : Verify({c.leaf}, &result);
        EXPECT_EQ(rv, c.error) << c.leaf;
        // In the first row bit is 0, and 0 == 0 holds for whatever status comes back; that row
        // rests on the error code and the tool's verdict.
        EXPECT_EQ(result.cert_status & c.bit, c.bit) << c.leaf;
        EXPECT_EQ(rv == net::OK, OpenSSLAccepts(c.leaf, c.inter)) << c.leaf;
    }
    CertVerifyResult good;
    ASSERT_EQ(Verify({"root-leaf.pem", "root-inter.pem"}, &good), net::OK);
    // The verified intermediate joined the store, which may end a chain.
    ASSERT_EQ(good.public_key_hashes.size(), 2u);
    net::HashValue leaf_hash;
    ASSERT_TRUE(X509Certificate::SpkiHash(Der({"root-leaf.pem"})[0], &leaf_hash));
    // The hashes run from the leaf upwards. The pin test relies on this order when it takes entry
    // 1 as the intermediate.
    EXPECT_EQ(good.public_key_hashes[0], leaf_hash);
    // Stays false even though the chain leads to a root in the system bundle.
    EXPECT_FALSE(good.is_issued_by_known_root);
    ASSERT_TRUE(good.verified_cert);
    EXPECT_EQ(good.verified_cert->der_chain().size(), 2u);
}

TEST_F(CertVerifyMivoTest, AMissingIntermediateIsFetchedOnceAndAtMostFiveFetchesAreMade)
{
    CertVerifyResult result;
    // Only the leaf is passed, so success needs the intermediate from the AIA address in leaf.ext.
    EXPECT_EQ(Verify({"root-leaf.pem"}, &result), net::OK);
    EXPECT_EQ(server_->requests(), 1);
    EXPECT_EQ(result.public_key_hashes.size(), 2u);

    server_->ResetCount();
    CertVerifyResult six;
    EXPECT_EQ(Verify({"six.pem"}, &six), net::ERR_CERT_AUTHORITY_INVALID);
    // All six addresses fail, so the verifier would go on to the sixth if nothing stopped it; the
    // count of five shows the limit.
    EXPECT_EQ(server_->requests(), 5);
    EXPECT_TRUE(six.cert_status & net::CERT_STATUS_AUTHORITY_INVALID);
}

TEST_F(CertVerifyMivoTest, UserRootsAndHostAnchorsCountFromApiVersionTen)
{
    Shell("cp " + dir_ + "/user.der " + certs_ + "/user/a_root.der");
    Shell("printf 'not a certificate' > " + certs_ + "/user/0_garbage");
    // The switch has to be a number of at least 10: no switch, "9" and the word "ten" all leave
    // the user root out.
    struct Case {
        const char* version;  // nullptr: no switch
        int error;
    } cases[] = {{nullptr, net::ERR_CERT_AUTHORITY_INVALID}, {"9", net::ERR_CERT_AUTHORITY_INVALID},
                 {"ten", net::ERR_CERT_AUTHORITY_INVALID}, {"10", net::OK}, {"12", net::OK}};
    for (const Case& c : cases) {
        // Drops the switch of the row before, so that each row is judged by its own value alone.
        CefCommandLine::GetGlobalCommandLine()->Reset();
        if (c.version) CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("user-api-version", c.version);
        EXPECT_EQ(Verify({"user-leaf.pem", "user-inter.pem"}), c.error) << (c.version ? c.version : "none");
    }
    // The same root as PEM.
    Shell("rm -f " + certs_ + "/user/a_root.der && cp " + dir_ + "/user.pem " + certs_ + "/user/b_root.pem");
    // The command line still holds "12" from the last row, so this and the anchor checks below run
    // with user roots and anchors switched on.
    EXPECT_EQ(Verify({"user-leaf.pem", "user-inter.pem"}), net::OK);

    // The intermediate as the host's anchor ends the chain (partial chains).
    Shell("rm -f " + certs_ + "/user/*");
    // Shows that the chain fails again without the user root, so the success further down can come
    // from the anchor alone.
    EXPECT_EQ(Verify({"user-leaf.pem", "user-inter.pem"}), net::ERR_CERT_AUTHORITY_INVALID);
    std::string anchors = certs_ + "/anchors/www.test.invalid";
    // Anchors lie in a directory named after the host, and the file name is the subject hash plus
    // ".0", the naming of OpenSSL's hashed certificate directories. The shell works the hash out
    // in the inner command.
    Shell("mkdir -p " + anchors + " && cp " + dir_ + "/user-inter.pem " + anchors + "/$(openssl x509 -hash -noout -in " +
          dir_ + "/user-inter.pem).0");
    EXPECT_EQ(Verify({"user-leaf.pem", "user-inter.pem"}), net::OK);
}

TEST_F(CertVerifyMivoTest, PlatformPinsDecideThePinCheck)
{
    CertVerifyResult result;
    ASSERT_EQ(Verify({"root-leaf.pem", "root-inter.pem"}, &result), net::OK);
    std::string inter = result.public_key_hashes[1].ToString();  // "sha256/<base64>"
    // Skips the seven characters of "sha256/", leaving the bare base64 to be written after the
    // double slash of the pin format.
    std::string base64 = inter.substr(7);
    // One matching pin among several is enough, and a host without a line of its own passes. The
    // last row uses the right digest behind a single slash, so it is the form of the pin that
    // makes it fail.
    struct Case {
        const char* what;
        std::string pins;  // "" : no pins file
        bool pass;
    } cases[] = {
        {"no pins", "", true},
        {"matching pin", "www.test.invalid sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA= sha256//" + base64, true},
        {"other host's pin", "other.test.invalid sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", true},
        {"no match", "www.test.invalid sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
        {"single slash never matches", "www.test.invalid sha256/" + base64 + " sha256//AAAA", false},
    };
    for (const Case& c : cases) {
        // Removes the file of the row before; the "no pins" row needs it to be absent, not empty.
        std::remove((certs_ + "/pins.txt").c_str());
        if (!c.pins.empty()) std::ofstream(certs_ + "/pins.txt") << c.pins << "\n";
        EXPECT_EQ(net::CheckPublicKeyPinsMivo("www.test.invalid", result.public_key_hashes), c.pass) << c.what;
        // The check writes to the result it is given, so each row works on its own copy and a
        // status bit set by one row can't show up in the next.
        CertVerifyResult copy = result;
        int rv = net::CheckVerifiedChainPins("www.test.invalid", net::OK, &copy);
        EXPECT_EQ(rv, c.pass ? net::OK : net::ERR_SSL_PINNED_KEY_NOT_IN_CERT_CHAIN) << c.what;
        // Tested in both directions: the bit must be set on a failure and must stay unset on a
        // pass.
        EXPECT_EQ((copy.cert_status & net::CERT_STATUS_PINNED_KEY_MISSING) != 0, !c.pass) << c.what;
    }
}

}  // namespace
