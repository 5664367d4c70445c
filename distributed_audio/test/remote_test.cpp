// The library against daudio_hal_sim across processes: ipc_registryd and
// the simulator run in a private IPC directory; the test hosts run as
// processes of their own, the table calls of the edge cases in this one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "audio_hal_abi.h"
#include "mivo_testing/child_process.h"
#include "vulog/testing/log_capture.h"
#include "wav_file.h"

namespace {

// A file that cannot be opened gives an empty string, not an error, so the polling helpers can
// call this before the file exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// SetUp starts only the registry. Each test starts the simulator itself through StartSim, because
// the configuration differs from test to test and one test needs a time without it.
class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/daudio_remote_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Set before the first child is spawned, so that the library in this process and the
        // children agree on the same private directory.
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        setenv("MIVO_AUDIO_HAL_LIB", REMOTE_AUDIO_HAL_PATH, 1);
        registry_ = MIVO::testing::SpawnChild({IPC_REGISTRYD_PATH});
        // The registry is ready once its "registry" entry appears in the directory. Starting the
        // simulator earlier would race with it.
        ASSERT_TRUE(MIVO::testing::WaitUntil([this] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
    }
    void TearDown() override
    {
        // The simulator goes before the registry it registered with, and the directory is removed
        // last, when neither process uses it any more.
        MIVO::testing::StopChild(sim_, SIGTERM);
        MIVO::testing::StopChild(registry_, SIGTERM);
        std::string command = "rm -rf '" + dir_ + "'";
        (void)system(command.c_str());
    }

    void StartSim(const std::string& config)
    {
        // The temporary stream is closed at the end of this statement, so the whole configuration
        // is on disk before the simulator is spawned to read it.
        std::ofstream(dir_ + "/sim.conf") << config;
        int out = open((dir_ + "/sim.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        sim_ = MIVO::testing::SpawnChild({DAUDIO_HAL_SIM_PATH, "--config", dir_ + "/sim.conf"}, out);
        // Only this process's copy of the descriptor is closed; the child goes on writing through
        // its own.
        close(out);
        // The log line, not the existence of the process, marks the moment from which a lookup can
        // succeed. Before it, GetAudioManagerFuncs gives null.
        ASSERT_TRUE(MIVO::testing::WaitUntil([this] { return SimLog().find("registered pid") != std::string::npos; }))
            << SimLog();
    }
    std::string SimLog() { return ReadFile(dir_ + "/sim.log"); }
    ::testing::AssertionResult SimLogged(const std::string& line)
    {
        // The line comes from another process and may arrive after the call that caused it has
        // returned, so the log is polled instead of read once.
        if (MIVO::testing::WaitUntil([&] { return SimLog().find(line) != std::string::npos; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no \"" << line << "\" in:\n" << SimLog();
    }

    // Runs a host to its end; its exit status, with its output in out.
    int RunHost(const std::vector<std::string>& argv, std::string& out)
    {
        std::string path = dir_ + "/host.out";
        // Truncated for each run, so out holds the output of this host alone.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = MIVO::testing::SpawnChild(argv, fd);
        close(fd);
        int status = 0;
        // Waiting first makes sure the output file is complete before it is read.
        waitpid(pid, &status, 0);
        out = ReadFile(path);
        // A host ended by a signal gives -1, which no exit status (0 to 255) can be mistaken for.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
    pid_t registry_ = -1;
    pid_t sim_ = -1;
};

TEST_F(RemoteTest, PlayWritesTheSamePcmAndReportsTheCallback)
{
    StartSim("adapter daudio_0 2\nadapter daudio_1 1\nrender_out " + dir_ + "/out.wav\n");
    std::string tone = dir_ + "/tone.wav";
    std::string out;
    ASSERT_EQ(RunHost({DAUDIO_TONE_PATH, tone, "3"}, out), 0);
    ASSERT_EQ(RunHost({DAUDIO_PLAY_PATH, tone, "--adapter", "daudio_0"}, out), 0) << out;
    // 3 seconds at 48000 frames per second make 144000 frames.
    EXPECT_NE(out.find("render_position 144000 result=0"), std::string::npos) << out;
    EXPECT_NE(out.find("render_callback type=0 cookie=ok"), std::string::npos) << out;
    // The C function returned -1; the simulator sees 0.
    EXPECT_TRUE(SimLogged("render_callback result=0"));

    std::string input = ReadFile(tone);
    std::string output = ReadFile(dir_ + "/out.wav");
    // A 44-byte header and 3 * 48000 frames of 4 bytes: 44 + 576000 = 576044 bytes.
    ASSERT_EQ(input.size(), 44u + 3 * 48000 * 4);
    ASSERT_EQ(output.size(), input.size());
    // The samples are compared as a plain condition, so a mismatch does not print both buffers of
    // 576000 bytes.
    EXPECT_TRUE(input.compare(44, std::string::npos, output, 44, std::string::npos) == 0);
    EXPECT_EQ(output.substr(0, 44), input.substr(0, 44)) << "the header follows the sample attributes";
}

TEST_F(RemoteTest, RecordGivesTheSourceBytes)
{
    std::string source = dir_ + "/source.wav";
    std::string out;
    // The tone is made before the simulator starts, since the configuration names it as the
    // capture source. Its 2 seconds match the "2s" recorded below.
    ASSERT_EQ(RunHost({DAUDIO_TONE_PATH, source, "2", "1000"}, out), 0);
    StartSim("adapter daudio_0 1\ncapture_in " + source + "\n");
    std::string recorded = dir_ + "/rec.wav";
    ASSERT_EQ(RunHost({DAUDIO_RECORD_PATH, "2s", recorded}, out), 0) << out;
    // The whole files are compared, so the header written by the recording host has to match the
    // tone's as well.
    EXPECT_EQ(ReadFile(recorded), ReadFile(source));
}

TEST_F(RemoteTest, ShortCaptureFramesFail)
{
    // Created before the host runs, so that it can receive the line the host logs from its own
    // process.
    MIVO::testing::LogCapture logs;
    StartSim("adapter daudio_0 1\nshort_capture 100\n");
    std::string out;
    EXPECT_EQ(RunHost({DAUDIO_RECORD_PATH, "1s", dir_ + "/rec.wav"}, out), 1);
    bool found = false;
    // The record may arrive after the host has exited. Up to 50 rounds of at most 100 ms allow
    // about 5 seconds and stop at the first match.
    for (int i = 0; i < 50 && !found; ++i) {
        for (const auto& record : logs.WaitFor(1, std::chrono::milliseconds(100))) {
            found = found || (record.message == "[DAudioCaptureInternal][CaptureFrameInternal]:Copy capture frame "
                                                "failed, error code 34." &&
                              record.level == 6);
        }
    }
    EXPECT_TRUE(found);
    // A recording that fails leaves no output file behind.
    EXPECT_EQ(access((dir_ + "/rec.wav").c_str(), F_OK), -1);
}

// Table calls from this process against the simulator.
class RemoteTableTest : public RemoteTest {
protected:
    // gtest's fatal assertions work only in functions that return void, so this one uses EXPECT
    // and each caller asserts the pointer again before using it.
    AudioManager* Manager()
    {
        AudioManager* manager = GetAudioManagerFuncs();
        EXPECT_NE(manager, nullptr);
        return manager;
    }
};

TEST_F(RemoteTableTest, ListingAcrossProcesses)
{
    // The same bounds as in the in-process listing test: 101 ports, 0 ports and the name of 1000
    // characters are dropped, which leaves four of seven in configuration order.
    StartSim("adapter left 1\nadapter ports101 101\nadapter ports0 0\nadapter ports100 100\n"
             "adapter_long 999 1\nadapter_long 1000 1\nadapter right 2\n");
    AudioManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    AudioAdapterDescriptor* descs = nullptr;
    int32_t size = 0;
    ASSERT_EQ(manager->GetAllAdapters(manager, &descs, &size), 0);
    ASSERT_EQ(size, 4);
    EXPECT_STREQ(descs[0].adapterName, "left");
    EXPECT_STREQ(descs[1].adapterName, "ports100");
    EXPECT_EQ(descs[1].portNum, 100u);
    EXPECT_EQ(strlen(descs[2].adapterName), 999u);
    EXPECT_STREQ(descs[3].adapterName, "right");
    EXPECT_STREQ(descs[3].ports[1].portName, "right_p1");

    AudioAdapter* first = nullptr;
    AudioAdapter* second = nullptr;
    ASSERT_EQ(manager->LoadAdapter(manager, &descs[0], &first), 0);
    ASSERT_EQ(manager->LoadAdapter(manager, &descs[0], &second), 0);
    EXPECT_EQ(first, second);
    std::string log = SimLog();
    // The descriptor from the listing has one port, yet the simulator logs ports=0: the load
    // request carries the name without the port list.
    size_t load = log.find("load_adapter left ports=0");
    ASSERT_NE(load, std::string::npos);
    // The search starts one character past the first match, so it finds only a second load.
    EXPECT_EQ(log.find("load_adapter left", load + 1), std::string::npos) << "one remote load";
}

TEST_F(RemoteTableTest, AdapterAndStreamEdgesAcrossProcesses)
{
    StartSim("adapter daudio_0 1\nextra_answer 11\n");
    AudioManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    AudioAdapterDescriptor desc = {"daudio_0", 0, nullptr};
    AudioAdapter* adapter = nullptr;
    ASSERT_EQ(manager->LoadAdapter(manager, &desc, &adapter), 0);

    char value[10];
    // The adapter's slot answers with a failure here, while the render's slot of the same name,
    // further down, returns 0 and cuts its answer to the buffer.
    EXPECT_EQ(adapter->GetExtraParams(adapter, AUDIO_EXT_PARAM_KEY_VOLUME, "q", value, sizeof(value)),
              DAUDIO_HDF_FAILURE);

    // Longer than what crosses: of these 40 characters the simulator receives 32.
    std::string text(40, 'r');
    AudioRouteNode nodes[2] = {};
    nodes[0].portId = 1;
    nodes[0].type = AUDIO_PORT_DEVICE_TYPE;
    nodes[0].ext.device = {2, 3, text.c_str()};
    nodes[1].portId = 4;
    nodes[1].role = 5;
    nodes[1].type = 7;
    // For a node of type 7 nothing of ext is sent. The 8 and 9 set here arrive as mix=0/0.
    nodes[1].ext.mix = {8, 9};
    AudioRoute route = {2, nodes, 0, nullptr};
    int32_t handle = 0;
    ASSERT_EQ(adapter->UpdateAudioRoute(adapter, &route, &handle), 0);
    EXPECT_EQ(handle, 1);
    EXPECT_TRUE(SimLogged("route_node port=1 role=0 type=1 device=2/3/" + std::string(32, 'r') + " mix=0/0"));
    EXPECT_TRUE(SimLogged("route_node port=4 role=5 type=7 device=0/0/ mix=0/0 session=0"));

    AudioDeviceDescriptor device = {0, 1, nullptr};
    AudioSampleAttributes attrs = {};
    attrs.format = AUDIO_FORMAT_PCM_16_BIT;
    attrs.sampleRate = 48000;
    attrs.channelCount = 2;
    // Period and stream id get values other than 0 so that their loss shows: the simulator logs
    // period=0 stream=0 after SetSampleAttributes.
    attrs.period = 77;
    attrs.streamId = 5;
    AudioRender* render = nullptr;
    ASSERT_EQ(adapter->CreateRender(adapter, &device, &attrs, &render), 0);
    // The null description of the device arrives as an empty string, hence nothing after "desc=".
    EXPECT_TRUE(SimLogged("create_render id=100 desc= rate=48000"));
    ASSERT_EQ(render->attr.SetSampleAttributes(render, &attrs), 0);
    EXPECT_TRUE(SimLogged("set_sample_attributes type=0 format=2 rate=48000 channels=2 period=0 stream=0"));
    // The buffer serves both ways: it holds the query on entry and the answer on return, here 7
    // characters and the terminator.
    char list[8] = "k";
    ASSERT_EQ(render->attr.GetExtraParams(render, list, sizeof(list)), 0);
    EXPECT_STREQ(list, "xxxxxxx");
    uint64_t reply = 0;
    uint8_t frame[4] = {};
    // The pointers are valid and only the length is 0, which gives the general failure code and
    // not the invalid-parameter one.
    EXPECT_EQ(render->RenderFrame(render, frame, 0, &reply), DAUDIO_HDF_FAILURE);
    EXPECT_EQ(adapter->DestroyRender(adapter, render), 0);
    EXPECT_TRUE(SimLogged("destroy_render id=100"));
}

TEST_F(RemoteTableTest, FailingListingAndUnreachableService)
{
    // No simulator yet: the entry gives null.
    EXPECT_EQ(GetAudioManagerFuncs(), nullptr);
    StartSim("adapter daudio_0 1\nfail GetAllAdapters -5\n");
    // A lookup that fails once: null, then the table.
    setenv("MIVO_ZOQA_LOOKUP_FAILURES", "1", 1);
    // This call uses up the single failure. Manager() below has to come second, as it expects a
    // table.
    EXPECT_EQ(GetAudioManagerFuncs(), nullptr);
    AudioManager* manager = Manager();
    // The environment belongs to the whole process, so the variable must not stay set for later
    // tests.
    unsetenv("MIVO_ZOQA_LOOKUP_FAILURES");
    ASSERT_NE(manager, nullptr);
    // The pointer starts as its own address and the size as 3, so null and 0 can only come from
    // the call. The failed listing must overwrite both.
    AudioAdapterDescriptor* descs = reinterpret_cast<AudioAdapterDescriptor*>(&descs);
    int32_t size = 3;
    EXPECT_EQ(manager->GetAllAdapters(manager, &descs, &size), -5);
    EXPECT_EQ(descs, nullptr);
    EXPECT_EQ(size, 0);
}

}  // namespace
