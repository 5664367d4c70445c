// sensor_cli: a client of the sensor service for people and tests.
//
//   sensor_cli list
//       the sensors, one "id=... type=... name=..." line each
//   sensor_cli call [--repeat N] CODE [FIELD...]
//       any request: FIELD is token=TEXT (replaces the interface token,
//       first), notoken, i32=N, i64=N, u32=N, str=TEXT, client (a callback
//       object), channel (a data channel's transfer fields and sending end),
//       fd (a descriptor of /dev/null); prints "result N"
//   sensor_cli channel data|socket
//       opens a data channel (code 3) or a socket channel (code 8)
//   sensor_cli active-info SECONDS
//       opens a socket channel (code 8), asks for active-info reports
//       (code 10) and prints "packet id=N size=N body=HEX" for every packet
//       of SECONDS seconds
//   sensor_cli watch SENSOR [PERIOD_MS [COUNT]]
//   sensor_cli watch SENSOR --period-ms PERIOD_MS --seconds SECONDS
//       enables the sensor on a data channel and prints COUNT records (or
//       every record of SECONDS seconds, then "records N"), one
//       "sensor=... timestamp=... len=... VALUES mode=... raw=HEX" line
//       each (VALUES: the floats dataLen covers; HEX: all 64 data bytes)
//
// Exit status: 0 when the service answered 0, 1 when it refused or could
// not be reached, 2 for a bad command line.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ipc_object_stub.h"
#include "iservice_registry.h"
#include "message_option.h"
#include "message_parcel.h"
#include "sensor.h"
#include "sensor_basic_data_channel.h"
#include "sensor_data.h"
#include "sensor_service/i_sensor_service.h"
#include "sensor_stream/stream_buffer.h"

using namespace MIVO;
using namespace MIVO::Sensors;

namespace {

// Adds no handling of its own: the commands create it to have a callback object they can write
// into a request.
class ClientStub : public IPCObjectStub {
public:
    ClientStub() : IPCObjectStub(u"ISensorClient") {}
};

// Returns 2 so that a command can end with "return Usage()" and give the exit status of a bad
// command line.
int Usage()
{
    fprintf(stderr,
            "usage: sensor_cli list\n"
            "       sensor_cli call [--repeat N] CODE [token=TEXT|notoken|i32=N|i64=N|u32=N|str=TEXT|client|channel|fd]...\n"
            "       sensor_cli channel data|socket\n"
            "       sensor_cli active-info SECONDS\n"
            "       sensor_cli watch SENSOR [PERIOD_MS [COUNT]]\n"
            "       sensor_cli watch SENSOR --period-ms PERIOD_MS --seconds SECONDS\n");
    return 2;
}

// The whole text must be one number between min and max, both included. *value is written only on
// success, so a caller's default survives a refusal.
bool ParseInt(const char* text, long long min, long long max, long long* value)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    // Base 0 lets the prefix choose the base: "16", "0x10" and "020" all give 16. The range
    // applies to the parsed value, so i32=0xffffffff is 4294967295 and is refused; -1 has to be
    // written as -1.
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    long long parsed = strtoll(text, &end, 0);
    // end stops at the first character that is not part of the number: "12x" leaves it at "x", and
    // text without digits leaves it at the start. Both fail here.
    if (*end != '\0' || errno != 0 || parsed < min || parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

// Prints the reason itself when it returns null, so callers just return 1.
sptr<IRemoteObject> Service()
{
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    sptr<IRemoteObject> service = registry == nullptr ? nullptr : registry->GetSystemAbility(SENSOR_SERVICE_ABILITY_ID);
    if (service == nullptr) {
        fprintf(stderr, "sensor_cli: the sensor service is not reachable\n");
    }
    return service;
}

// The service's result, or the IPC library's code when it did not answer.
int32_t Send(const sptr<IRemoteObject>& service, uint32_t code, MessageParcel& data, MessageParcel& reply)
{
    MessageOption option;
    return service->SendRequest(code, data, reply, option);
}

// Turns any result into an exit status: 0 stays 0, and everything else, including the -1 this tool
// sets for its own failures, becomes 1.
int PrintResult(int32_t result)
{
    printf("result %d\n", result);
    return result == 0 ? 0 : 1;
}

int List()
{
    sptr<IRemoteObject> service = Service();
    if (service == nullptr) {
        return 1;
    }
    MessageParcel data;
    MessageParcel reply;
    // The interface token goes in before any other field, here and in the other requests of this
    // tool.
    data.WriteInterfaceToken(ISensorService::GetDescriptor());
    int32_t result = Send(service, GET_SENSOR_LIST, data, reply);
    uint32_t count = 0;
    if (result != 0 || !reply.ReadUint32(count)) {
        return PrintResult(result);
    }
    printf("count=%u\n", count);
    // The records lie one after another in the reply and each Unmarshalling call continues where
    // the last one ended. The loop therefore stops at a record that does not read, since the start
    // of the next one is not known.
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<Sensor> sensor = Sensor::Unmarshalling(reply);
        if (sensor == nullptr) {
            fprintf(stderr, "sensor_cli: record %u does not read\n", i);
            return 1;
        }
        printf("id=%d type=%d name=%s vendor=%s firmware=%s hardware=%s range=%g resolution=%g power=%g "
               "min_period=%lld max_period=%lld fifo=%d flags=%u\n",
               sensor->GetSensorId(), sensor->GetSensorTypeId(), sensor->GetSensorName().c_str(),
               sensor->GetVendorName().c_str(), sensor->GetFirmwareVersion().c_str(),
               sensor->GetHardwareVersion().c_str(), sensor->GetMaxRange(), sensor->GetResolution(),
               sensor->GetPower(), static_cast<long long>(sensor->GetMinSamplePeriodNs()),
               static_cast<long long>(sensor->GetMaxSamplePeriodNs()), sensor->GetFifoMaxEventCount(),
               sensor->GetFlags());
    }
    return 0;
}

// Writes the request of argv (CODE's fields) into data; 0, or 2 for a bad
// field.
int BuildRequest(int argc, char** argv, MessageParcel& data, std::vector<sptr<SensorBasicDataChannel>>& channels)
{
    // Index of the first ordinary field: 1 when argv[0] settled the token, otherwise 0. The token
    // words are looked for in that place alone, so "i32=1 notoken" ends as an unknown field.
    int first = 0;
    if (argc > 0 && strncmp(argv[0], "token=", 6) == 0) {
        std::string token = argv[0] + 6;
        // Widens byte by byte without decoding UTF-8, so ASCII text arrives as typed and each byte
        // of a longer character becomes a unit of its own.
        data.WriteInterfaceToken(std::u16string(token.begin(), token.end()));
        first = 1;
    } else if (argc > 0 && strcmp(argv[0], "notoken") == 0) {
        first = 1;
    } else {
        data.WriteInterfaceToken(ISensorService::GetDescriptor());
    }
    // Fields are appended in command line order, and nothing compares them with what CODE expects,
    // so a request with wrong or missing fields can be sent on purpose.
    for (int i = first; i < argc; ++i) {
        const char* field = argv[i];
        long long value = 0;
        bool ok = true;
        if (strncmp(field, "i32=", 4) == 0) {
            // The && keeps a value that does not parse or is out of range from being written at
            // all.
            ok = ParseInt(field + 4, INT32_MIN, INT32_MAX, &value) && data.WriteInt32(static_cast<int32_t>(value));
        } else if (strncmp(field, "u32=", 4) == 0) {
            ok = ParseInt(field + 4, 0, UINT32_MAX, &value) && data.WriteUint32(static_cast<uint32_t>(value));
        } else if (strncmp(field, "i64=", 4) == 0) {
            ok = ParseInt(field + 4, INT64_MIN, INT64_MAX, &value) && data.WriteInt64(value);
        } else if (strncmp(field, "str=", 4) == 0) {
            ok = data.WriteString(field + 4);
        } else if (strcmp(field, "client") == 0) {
            ok = data.WriteRemoteObject(sptr<IRemoteObject>(new ClientStub()));
        } else if (strcmp(field, "channel") == 0) {
            sptr<SensorBasicDataChannel> channel(new SensorBasicDataChannel());
            ok = channel->CreateSensorBasicChannel() == 0 && channel->SendToBinder(data);
            // The caller's vector holds a reference, so the channel object outlives this function
            // and still exists when Call sends the request.
            channels.push_back(channel);
        } else if (strcmp(field, "fd") == 0) {
            int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            ok = fd >= 0 && data.WriteFileDescriptor(fd);
            // The local descriptor is closed whether or not the write worked; otherwise --repeat
            // would pile up one open descriptor per request.
            if (fd >= 0) {
                close(fd);
            }
        } else {
            fprintf(stderr, "sensor_cli: unknown field %s\n", field);
            return 2;
        }
        // A value that does not parse and a parcel that refuses the write end alike, with status 2
        // and the request unsent.
        if (!ok) {
            fprintf(stderr, "sensor_cli: cannot write field %s\n", field);
            return 2;
        }
    }
    return 0;
}

// [--repeat N] CODE FIELD...: with --repeat the request goes N times and
// each result is printed.
int Call(int argc, char** argv)
{
    long long repeat = 1;
    // Needs two arguments so that argv[1] exists. A lone "--repeat" falls through and fails below
    // as a CODE that is not a number.
    if (argc >= 2 && strcmp(argv[0], "--repeat") == 0) {
        if (!ParseInt(argv[1], 1, 100000, &repeat)) {
            return Usage();
        }
        // After the shift argv[0] is CODE in both forms, and the fields start at argv[1].
        argc -= 2;
        argv += 2;
    }
    long long code = 0;
    if (argc < 1 || !ParseInt(argv[0], 0, UINT32_MAX, &code)) {
        return Usage();
    }
    sptr<IRemoteObject> service = Service();
    if (service == nullptr) {
        return 1;
    }
    int status = 0;
    // Each pass builds its request from scratch, so client, channel and fd fields stand for new
    // objects every time. The channels vector belongs to the pass and lets go of its channels only
    // after the result is printed.
    for (long long i = 0; i < repeat; ++i) {
        MessageParcel data;
        std::vector<sptr<SensorBasicDataChannel>> channels;
        int built = BuildRequest(argc - 1, argv + 1, data, channels);
        if (built != 0) {
            return built;
        }
        MessageParcel reply;
        int32_t result = Send(service, static_cast<uint32_t>(code), data, reply);
        if (reply.GetDataSize() > 0) {
            printf("reply %zu bytes\n", reply.GetDataSize());
        }
        // Overwritten on each pass: the exit status is that of the last request, and earlier
        // refusals show only in their "result" lines.
        status = PrintResult(result);
    }
    return status;
}

// Both kinds send a client object. The data kind puts the channel's transfer fields in front of
// it, while the socket kind sends nothing else and gets its descriptor back in the reply.
int Channel(const char* kind)
{
    bool socketKind = strcmp(kind, "socket") == 0;
    if (!socketKind && strcmp(kind, "data") != 0) {
        return Usage();
    }
    sptr<IRemoteObject> service = Service();
    if (service == nullptr) {
        return 1;
    }
    MessageParcel data;
    MessageParcel reply;
    data.WriteInterfaceToken(ISensorService::GetDescriptor());
    sptr<IRemoteObject> client(new ClientStub());
    sptr<SensorBasicDataChannel> channel(new SensorBasicDataChannel());
    // Must run before the client is written, because SendToBinder appends to the same parcel and
    // the request is token, channel, client. For the socket kind the short circuit leaves the
    // channel object unused.
    if (!socketKind && (channel->CreateSensorBasicChannel() != 0 || !channel->SendToBinder(data))) {
        fprintf(stderr, "sensor_cli: cannot make a data channel\n");
        return 1;
    }
    data.WriteRemoteObject(client);
    int32_t result = Send(service, socketKind ? CREATE_SOCKET_CHANNEL : TRANSFER_DATA_CHANNEL, data, reply);
    if (result == 0 && socketKind) {
        int fd = reply.ReadFileDescriptor();
        int type = 0;
        socklen_t length = sizeof(type);
        // A result of 0 is not taken as proof: getsockopt fails on a descriptor that is no socket,
        // and the type must be SOCK_STREAM. Anything else turns the result into -1, and so the
        // exit status into 1.
        if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
            fprintf(stderr, "sensor_cli: no stream socket in the reply\n");
            result = -1;
        } else {
            printf("socket fd received\n");
        }
        // The descriptor taken from the reply belongs to this process, so it is closed even when
        // it proved to be of the wrong type.
        if (fd >= 0) {
            close(fd);
        }
    }
    return PrintResult(result);
}

// Callback for ReadClientPackets, called once per complete packet. It takes over the packet's
// buffer and has to delete it.
int32_t PrintPacket(const void*, const ::NetPacket* packet)
{
    size_t size = StreamBufferSize(packet->buffer);
    // Unsigned, because a negative char would be sign-extended by printf: byte 0xff would print as
    // ffffffff instead of ff.
    const unsigned char* body = reinterpret_cast<const unsigned char*>(StreamBufferData(packet->buffer));
    printf("packet id=%d size=%zu body=", packet->msgId, size);
    for (size_t i = 0; i < size; ++i) {
        printf("%02x", body[i]);
    }
    printf("\n");
    // Output to a pipe is block buffered, so without the flush a reading program would see packets
    // late.
    fflush(stdout);
    // body points into this buffer, so the delete has to come after the last print.
    StreamBufferDelete(packet->buffer);
    return 0;
}

// Sends two requests, first for the socket and then for the reports, and afterwards feeds whatever
// arrives on the socket through a stream buffer to PrintPacket until the time is up.
int ListenActiveInfo(const char* secondsText)
{
    long long seconds = 0;
    if (!ParseInt(secondsText, 1, 3600, &seconds)) {
        return Usage();
    }
    sptr<IRemoteObject> service = Service();
    if (service == nullptr) {
        return 1;
    }
    sptr<IRemoteObject> client(new ClientStub());
    MessageParcel open;
    MessageParcel reply;
    open.WriteInterfaceToken(ISensorService::GetDescriptor());
    open.WriteRemoteObject(client);
    int32_t result = Send(service, CREATE_SOCKET_CHANNEL, open, reply);
    // The reply is searched for a descriptor only after a result of 0; otherwise fd is -1 and the
    // error path below handles both cases.
    int fd = result == 0 ? reply.ReadFileDescriptor() : -1;
    if (fd < 0) {
        fprintf(stderr, "sensor_cli: no socket channel\n");
        // An answer of 0 without a descriptor is reported as -1, so that the exit status does not
        // claim success.
        return PrintResult(result == 0 ? -1 : result);
    }
    MessageParcel listen;
    MessageParcel ignored;
    listen.WriteInterfaceToken(ISensorService::GetDescriptor());
    result = Send(service, ENABLE_ACTIVE_INFO_CB, listen, ignored);
    // Printed before the first packet and flushed, so a program reading the output can tell when
    // listening has begun. A refusal is printed too; the loop is then skipped and the cleanup
    // below still runs.
    printf("listening %d\n", result);
    fflush(stdout);
    ::StreamBuffer* stream = StreamBufferCreate();
    // The steady clock keeps the listening time right when the wall clock is set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // result doubles as the loop condition: a refused request never enters, and a bad packet
    // stream sets it to -1 and ends the loop.
    while (result == 0 && stream != nullptr) {
        // The cast drops fractions, so less than 1 ms left counts as 0 and ends the loop. The
        // longest wait, 3600 s, is 3600000 ms and fits poll's int.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        struct pollfd pfd = {fd, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the top, where the deadline decides
        // whether to go on.
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char bytes[512];
        ssize_t got = recv(fd, bytes, sizeof(bytes), 0);
        if (got <= 0) {
            break;
        }
        // Socket reads do not follow packet borders. The stream buffer outlives the pass, so a
        // packet cut off at the end of one read is completed by the next, and one read may print
        // several packets.
        if (!CircleStreamBufferWrite(stream, bytes, static_cast<size_t>(got)) ||
            ReadClientPackets(stream, nullptr, PrintPacket) != 0) {
            fprintf(stderr, "sensor_cli: bad packet stream\n");
            result = -1;
        }
    }
    StreamBufferDelete(stream);
    close(fd);
    return PrintResult(result);
}

// Opens a data channel, enables the sensor, prints records and then undoes both steps. count and
// seconds say when to stop: seconds is 0 in the count form, and in the timed form count is out of
// reach.
int Watch(int argc, char** argv)
{
    long long sensorId = 0;
    // Used by the short form when PERIOD_MS or COUNT is absent: ten records, asked for at 200 ms.
    long long periodMs = 200;
    long long count = 10;
    long long seconds = 0;
    // The timed form is matched by its exact shape, five arguments with the options in this order.
    // Any other arrangement is tried as the short form, which refuses more than three arguments.
    if (argc == 5 && strcmp(argv[1], "--period-ms") == 0 && strcmp(argv[3], "--seconds") == 0) {
        if (!ParseInt(argv[0], INT32_MIN, INT32_MAX, &sensorId) || !ParseInt(argv[2], 1, 100000, &periodMs) ||
            !ParseInt(argv[4], 1, 3600, &seconds)) {
            return Usage();
        }
        // Leaves the deadline as the one normal end of the loop.
        count = INT64_MAX;
    } else if (argc < 1 || argc > 3 || !ParseInt(argv[0], INT32_MIN, INT32_MAX, &sensorId) ||
               (argc > 1 && !ParseInt(argv[1], 1, 100000, &periodMs)) ||
               (argc > 2 && !ParseInt(argv[2], 1, 1000000, &count))) {
        return Usage();
    }
    // Taken before the service is looked up, so setup time counts towards SECONDS. In the count
    // form this is simply the current time and is not consulted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    sptr<IRemoteObject> service = Service();
    if (service == nullptr) {
        return 1;
    }
    // The same object goes into the opening and the destroying request, so it has to live until
    // the end of the function.
    sptr<IRemoteObject> client(new ClientStub());
    sptr<SensorBasicDataChannel> channel(new SensorBasicDataChannel());
    MessageParcel open;
    MessageParcel ignored;
    open.WriteInterfaceToken(ISensorService::GetDescriptor());
    if (channel->CreateSensorBasicChannel() != 0 || !channel->SendToBinder(open) || !open.WriteRemoteObject(client)) {
        fprintf(stderr, "sensor_cli: cannot make a data channel\n");
        return 1;
    }
    int32_t result = Send(service, TRANSFER_DATA_CHANNEL, open, ignored);
    if (result != 0) {
        fprintf(stderr, "sensor_cli: data channel refused\n");
        return PrintResult(result);
    }
    MessageParcel enable;
    MessageParcel reply;
    enable.WriteInterfaceToken(ISensorService::GetDescriptor());
    enable.WriteInt32(static_cast<int32_t>(sensorId));
    // Milliseconds to nanoseconds: 200 becomes 200000000. The largest period, 100000 ms, gives
    // 100000000000, which needs the 64-bit field.
    enable.WriteInt64(periodMs * 1000000);
    enable.WriteInt64(0);
    result = Send(service, ENABLE_SENSOR, enable, reply);
    if (result == 0) {
        long long seen = 0;
        // One read takes at most 64 records; further ones are left for the next pass.
        std::vector<SensorData> records(64);
        while (seen < count) {
            // In the count form each wait gets a fresh 5 s, so a slow sensor can run for long as
            // long as no single gap reaches that. The timed form replaces it with the time left.
            int waitMs = 5000;
            if (seconds > 0) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                  std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    break;
                }
                waitMs = static_cast<int>(left.count());
            }
            struct pollfd pfd = {channel->GetReceiveDataFd(), POLLIN, 0};
            int ready = poll(&pfd, 1, waitMs);
            // Silence until the deadline is a normal end in the timed form, and a failure in the
            // count form below.
            if (ready == 0 && seconds > 0) {
                break;
            }
            if (ready <= 0) {
                fprintf(stderr, "sensor_cli: no data for 5 s\n");
                result = -1;
                break;
            }
            ssize_t got = channel->ReceiveData(records.data(), records.size() * sizeof(SensorData));
            // Only a negative value means failure. A read of 0 bytes yields no records and the
            // loop polls again.
            if (got < 0) {
                fprintf(stderr, "sensor_cli: the channel closed\n");
                result = -1;
                break;
            }
            // The division drops an incomplete record at the end. The check of seen stops inside a
            // batch: with COUNT 10 and 64 records read, ten are printed and the rest discarded.
            for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(SensorData) && seen < count; ++i, ++seen) {
                const SensorData& record = records[i];
                printf("sensor=%d timestamp=%lld len=%u", record.sensorTypeId,
                       static_cast<long long>(record.timestamp), record.dataLen);
                // Prints whole floats only: dataLen 12 gives three, at offsets 0, 4 and 8, and
                // dataLen 10 gives two. The second condition keeps a dataLen larger than the array
                // from reading past its end.
                for (uint32_t k = 0; k + sizeof(float) <= record.dataLen && k < SENSOR_DATA_LENGTH; k += sizeof(float)) {
                    float value = 0;
                    // data is a byte array, so copying avoids reading a float through a pointer of
                    // the wrong type or alignment.
                    memcpy(&value, record.data + k, sizeof(value));
                    printf(" %.6f", value);
                }
                printf(" mode=%d raw=", record.mode);
                for (uint32_t k = 0; k < SENSOR_DATA_LENGTH; ++k) {
                    printf("%02x", record.data[k]);
                }
                printf("\n");
            }
            fflush(stdout);
        }
        if (seconds > 0) {
            printf("records %lld\n", seen);
        }
        MessageParcel disable;
        disable.WriteInterfaceToken(ISensorService::GetDescriptor());
        disable.WriteInt32(static_cast<int32_t>(sensorId));
        MessageParcel disableReply;
        // Sent after a failed wait or read as well. Its answer is not kept, so the exit status
        // still tells how the watch itself went.
        Send(service, DISABLE_SENSOR, disable, disableReply);
    }
    MessageParcel destroy;
    MessageParcel destroyReply;
    destroy.WriteInterfaceToken(ISensorService::GetDescriptor());
    destroy.WriteRemoteObject(client);
    // Also reached when enabling was refused, because the channel was already open by then. It
    // follows the disable request, the reverse of the setup order.
    Send(service, DESTROY_SENSOR_CHANNEL, destroy, destroyReply);
    return PrintResult(result);
}

}  // namespace

int main(int argc, char** argv)
{
    // From here on argv[1] exists. Commands with a fixed shape have their argument count checked
    // below, while call and watch get the rest of the line and check it themselves.
    if (argc < 2) {
        return Usage();
    }
    std::string command = argv[1];
    if (command == "list" && argc == 2) {
        return List();
    }
    if (command == "call") {
        return Call(argc - 2, argv + 2);
    }
    if (command == "channel" && argc == 3) {
        return Channel(argv[2]);
    }
    if (command == "active-info" && argc == 3) {
        return ListenActiveInfo(argv[2]);
    }
    if (command == "watch") {
        return Watch(argc - 2, argv + 2);
    }
    return Usage();
}
