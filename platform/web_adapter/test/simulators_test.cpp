// What every simulator promises: --help on standard output with exit 0,
// bad arguments refused with exit 2, and SIGTERM ending it with exit 0.
#include <gtest/gtest.h>

#include "sim_process.h"
#include "test_env.h"
#include "unix_socket.h"

namespace MIVO {
namespace Pexa {
namespace {

struct Simulator {
    const char* program;
    // The last element must stay the path that the simulator listens on, since the test connects
    // to args.back(). For the battery simulator that is the --control path.
    std::vector<std::string> args;  // a valid run; the socket comes last
};

std::vector<Simulator> Simulators()
{
    const std::string& root = TestEnv::Root();
    // Written before the location simulator is started, because its --fixes argument names this
    // file.
    TestEnv::WriteFile(root + "/sims/fixes.csv", "0,1,2,3,4,5,6\n");
    return {
        {CAMERA_SIM_PATH, {"--socket", root + "/sims/camera.sock"}},
        {LOCATION_SIM_PATH, {"--fixes", root + "/sims/fixes.csv", "--socket", root + "/sims/location.sock"}},
        {BATTERY_SIM_PATH, {"--dir", root + "/sims/battery", "--control", root + "/sims/battery.ctl"}},
    };
}

int ExitCode(int status)
{
    // A death by signal becomes a negative number, so SIGTERM without a handler gives -15 and
    // cannot pass for the exit code 0 that the test wants.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(SimulatorsTest, HelpBadArgumentsAndTerm)
{
    for (const Simulator& sim : Simulators()) {
        TestEnv::SimProcess help;
        ASSERT_TRUE(help.Start(sim.program, {"--help"}));
        int status = 0;
        waitpid(help.Pid(), &status, 0);
        EXPECT_EQ(ExitCode(status), 0) << sim.program << " --help";

        TestEnv::SimProcess bad;
        // The option stands last with no value after it, which has to be refused as a bad
        // argument.
        ASSERT_TRUE(bad.Start(sim.program, {"--socket"}));
        waitpid(bad.Pid(), &status, 0);
        EXPECT_EQ(ExitCode(status), 2) << sim.program << " without its arguments";

        TestEnv::SimProcess run;
        ASSERT_TRUE(run.Start(sim.program, sim.args));
        const std::string& socket = sim.args.back();
        // Start returns before the socket is known to accept, so the test polls with real
        // connections. SIGTERM is then sent to a simulator that is already serving.
        ASSERT_TRUE(TestEnv::SimProcess::WaitUntil([&] {
            int fd = UnixSocket::Connect(socket);
            if (fd >= 0) {
                close(fd);
            }
            return fd >= 0;
        })) << sim.program;
        EXPECT_EQ(ExitCode(run.Kill(SIGTERM)), 0) << sim.program << " on SIGTERM";
    }
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO
