// `kit_driver verify` on chains made with the openssl tool: the kit's
// status bits for a good chain, an expired leaf, a wrong host and a missing
// intermediate, each verdict the same as `openssl verify` on the same
// files; a file without a chain is a usage failure, not a crash.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/driver_run.h"

namespace {

using web_view_test::DriverRun;
using web_view_test::RunDriver;

// Directory of the generated keys and chains; set once by SetUpTestSuite, read by both tests and
// removed after the last one.
std::string g_dir;

// Runs a command with its output thrown away and returns its exit status, or -1 when it did not
// exit normally, so a killed tool is not taken for a success.
int Shell(const std::string& command)
{
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds the certificates once for the suite: a root signs an intermediate, which signs the leaf.
// The tests only read these files, so they can share them.
class KitDriverVerifyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kit_driver_verify.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        g_dir = tmpl;
        const std::string d = "cd " + g_dir + " && ";
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        // `openssl x509 -req` gets its extensions from a file here. Each stream is a temporary
        // that closes at the end of its statement, so the text is on disk before openssl reads it.
        std::ofstream(g_dir + "/ca.ext") << "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n";
        std::ofstream(g_dir + "/leaf.ext") << "basicConstraints=CA:FALSE\nsubjectAltName=DNS:www.test.invalid\n";
        ASSERT_EQ(Shell(d + "openssl req -x509 " + key + " -keyout root.key -out root.pem -subj /CN=Root -days 30 "
                          "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign"), 0);
        ASSERT_EQ(Shell(d + "openssl req " + key + " -keyout inter.key -out inter.csr -subj /CN=Intermediate"), 0);
        ASSERT_EQ(Shell(d + "openssl x509 -req -in inter.csr -CA root.pem -CAkey root.key -days 30 -extfile ca.ext "
                          "-out inter.pem"), 0);
        ASSERT_EQ(Shell(d + "openssl req " + key + " -keyout leaf.key -out leaf.csr -subj /CN=Leaf"), 0);
        ASSERT_EQ(Shell(d + "openssl x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key -days 30 -extfile leaf.ext "
                          "-out leaf.pem"), 0);
        // Signs the same request again with an end date one day in the past; name, key and issuer
        // stay those of the good leaf, so only the validity differs.
        ASSERT_EQ(Shell(d + "openssl x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key -days -1 -extfile leaf.ext "
                          "-out expired.pem"), 0);
        // The leaf comes first and its issuer second in both files.
        ASSERT_EQ(Shell(d + "(cat leaf.pem inter.pem > good.pem && cat expired.pem inter.pem > old.pem)"), 0);
    }
    static void TearDownTestSuite() { Shell("rm -rf " + g_dir); }
};

TEST_F(KitDriverVerifyTest, StatusBitsForEachChainAgreeWithOpenSSL)
{
    // Each row breaks one thing, so one bit is expected: 0x1 for the wrong host, 0x2 for the
    // expired leaf, 0x4 when the intermediate is left out, and 0x0 for the good chain.
    struct Case {
        const char* chain;
        const char* host;
        const char* leaf;       // for openssl verify
        bool with_intermediate;
        const char* status;     // the kit's bits
    } cases[] = {
        {"good.pem", "www.test.invalid", "leaf.pem", true, "0x0"},
        {"old.pem", "www.test.invalid", "expired.pem", true, "0x2"},
        {"good.pem", "other.test.invalid", "leaf.pem", true, "0x1"},
        {"leaf.pem", "www.test.invalid", "leaf.pem", false, "0x4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chain) + " " + c.host);
        DriverRun run = RunDriver("verify --host " + std::string(c.host) + " --chain " + g_dir + "/" + c.chain +
                               " --roots " + g_dir + "/root.pem");
        // The space after the value ends the match, so 0x1 does not also accept a longer number
        // that begins with 0x1.
        EXPECT_NE(run.out.find("cert status " + std::string(c.status) + " "), std::string::npos) << run.out;
        // The leaf goes to openssl on its own, so the intermediate has to be handed over with
        // -untrusted. The last row leaves it out on both sides, which keeps the two verdicts
        // comparable.
        bool openssl_ok = Shell("cd " + g_dir + " && openssl verify -CAfile root.pem " +
                                (c.with_intermediate ? "-untrusted inter.pem " : "") + "-verify_hostname " + c.host +
                                " " + c.leaf) == 0;
        EXPECT_EQ(run.status == 0, openssl_ok);
        // Ties the exit status to the printed bits as well, so the driver cannot report a problem
        // and still exit with 0.
        EXPECT_EQ(run.status == 0, std::string(c.status) == "0x0");
    }
}

TEST_F(KitDriverVerifyTest, AFileWithoutAChainIsAUsageFailure)
{
    // The certificate markers are there but the body does not decode, so this file fails in
    // parsing while the missing one fails in opening; both must end in the same message and status
    // 2.
    std::ofstream(g_dir + "/junk.pem") << "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
    for (const std::string& file : {g_dir + "/junk.pem", g_dir + "/missing.pem"}) {
        DriverRun run = RunDriver("verify --host www.test.invalid --chain " + file);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.out.find("no certificate chain"), std::string::npos) << run.out;
    }
    EXPECT_EQ(RunDriver("verify --host www.test.invalid").status, 2);
}

}  // namespace
