/*
 * Text from the command line and the config file becomes a SimConfig here. ParseConfig strips
 * comments, takes the first word of a line as the directive and passes the remaining words to the
 * parser for that directive. Those parsers rest on strict conversions that accept a word only when
 * the whole of it is valid. The first bad line stops the parse, and whatever earlier lines changed
 * stays in the config, so a caller should drop it after a failure.
 */
#include "sim_config.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>

namespace sensor_sim {
namespace {
using MIVO::ZOQA::Sensor::V2_0::YorxSensorInformation;

// Bounds the ids of the whole list, not of one range, so that a mistyped range cannot fill memory.
constexpr size_t MAX_IDS = 100000;

// Base 0 lets strtoll choose the base from the prefix: "0x10" is 16 and "010" is 8. Trailing
// characters, as in "12x", and numbers beyond 64 bits are refused, and value is then left
// untouched.
bool ToInt64(const std::string& text, int64_t& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long parsed = strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    value = parsed;
    return true;
}

// Parses wide and then checks the range, so 2147483648 is refused instead of wrapping to a
// negative number.
bool ToInt32(const std::string& text, int32_t& value)
{
    int64_t wide = 0;
    if (!ToInt64(text, wide) || wide < INT32_MIN || wide > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(wide);
    return true;
}

bool ToUint32(const std::string& text, uint32_t& value)
{
    int64_t wide = 0;
    if (!ToInt64(text, wide) || wide < 0 || wide > UINT32_MAX) {
        return false;
    }
    value = static_cast<uint32_t>(wide);
    return true;
}

// Appends four bytes per number in the host's byte order, so "1,2" adds eight. An empty item
// between commas is refused; an empty text adds nothing and succeeds. Existing bytes stay, so
// several floats and bytes words on one event line build its data in sequence.
bool ParseFloats(const std::string& text, std::vector<uint8_t>& bytes)
{
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        char* end = nullptr;
        errno = 0;
        float value = strtof(item.c_str(), &end);
        if (item.empty() || errno != 0 || *end != '\0') {
            return false;
        }
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof(value));
    }
    return true;
}

// Two digits make one byte: "0aff" appends 10 and 255.
bool ParseHex(const std::string& text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], '\0'};
        char* end = nullptr;
        long value = strtol(pair, &end, 16);
        // strtol also takes leading blanks and signs, so "+5" would pass as 5 without the test of
        // the first character. The end pointer catches a bad second one, as in "5g".
        if (*end != '\0' || !isxdigit(static_cast<unsigned char>(pair[0]))) {
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

// The pointer leads into config.sensors and is valid only until a sensor is added.
YorxSensorInformation* FindSensor(SimConfig& config, int32_t id)
{
    for (auto& sensor : config.sensors) {
        if (sensor.sensorId == id) {
            return &sensor;
        }
    }
    return nullptr;
}

// Changes a sensor that is already listed, or adds one with default values first. Keys that are
// not given keep their present values.
bool ParseSensorLine(std::istringstream& words, SimConfig& config)
{
    std::string word;
    int32_t id = 0;
    if (!(words >> word) || !ToInt32(word, id)) {
        return false;
    }
    YorxSensorInformation* sensor = FindSensor(config, id);
    if (sensor == nullptr) {
        config.sensors.push_back(DefaultSensor(id));
        sensor = &config.sensors.back();
    }
    while (words >> word) {
        // The split is at the first equals sign, so "name=a=b" gives the name "a=b". Words end at
        // white space, so a value cannot contain a blank.
        size_t eq = word.find('=');
        if (eq == std::string::npos) {
            return false;
        }
        std::string key = word.substr(0, eq);
        std::string value = word.substr(eq + 1);
        if (key == "name") {
            sensor->sensorName = value;
        } else if (key == "vendor") {
            sensor->vendorName = value;
        } else if (key == "min") {
            if (!ToInt64(value, sensor->minDelay)) {
                return false;
            }
        } else if (key == "max") {
            if (!ToInt64(value, sensor->maxDelay)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Reads one scripted event and adds it to the script of its sensor. Events play in the order of
// their lines, each delay counting from the timer expiry of the one before.
bool ParseEventLine(std::istringstream& words, SimConfig& config)
{
    std::string word;
    ScriptedEvent scripted;
    if (!(words >> word) || !ToInt32(word, scripted.event.sensorId)) {
        return false;
    }
    while (words >> word) {
        size_t eq = word.find('=');
        if (eq == std::string::npos) {
            return false;
        }
        std::string key = word.substr(0, eq);
        std::string value = word.substr(eq + 1);
        bool ok = true;
        if (key == "delay") {
            ok = ToInt64(value, scripted.delayMs) && scripted.delayMs >= 0;
        } else if (key == "ts") {
            ok = ToInt64(value, scripted.event.timestamp);
            // Without a timestamp of its own the event is stamped when it is sent.
            scripted.hasTimestamp = true;
        } else if (key == "len") {
            ok = ToUint32(value, scripted.event.dataLen);
            scripted.hasLength = true;
        } else if (key == "mode") {
            ok = ToInt32(value, scripted.event.mode);
        } else if (key == "option") {
            ok = ToUint32(value, scripted.event.option);
        } else if (key == "version") {
            ok = ToInt32(value, scripted.event.version);
        } else if (key == "floats") {
            ok = ParseFloats(value, scripted.event.data);
        } else if (key == "bytes") {
            ok = ParseHex(value, scripted.event.data);
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }
    // A length given with len is kept even when it differs from the data, which allows events
    // whose two sizes disagree. Otherwise the real size is filled in: "floats=1,2" gives 8.
    if (!scripted.hasLength) {
        scripted.event.dataLen = static_cast<uint32_t>(scripted.event.data.size());
    }
    config.scripts[scripted.event.sensorId].push_back(std::move(scripted));
    return true;
}

bool ParseFailLine(std::istringstream& words, SimConfig& config)
{
    // These names must equal the strings the simulator passes when it looks up a fault; a name
    // missing here cannot be made to fail.
    static const std::set<std::string> calls = {"GetAllSensorInfo", "Enable",   "Disable",   "SetBatch",
                                                "SetMode",          "Register", "Unregister"};
    std::string call;
    std::string code;
    std::string times;
    Fault fault;
    if (!(words >> call >> code) || calls.count(call) == 0 || !ToInt32(code, fault.code)) {
        return false;
    }
    if (words >> times) {
        int64_t count = 0;
        if (!ToInt64(times, count) || count < 0) {
            return false;
        }
        // In the file 0 stands for no limit, but the simulator takes 0 as used up, so it is stored
        // as -1. "fail Enable -1 3" fails three calls, "fail Enable -1 0" all of them.
        fault.remaining = count == 0 ? -1 : count;
    }
    // A later line for the same call replaces the earlier one.
    config.faults[call] = fault;
    return true;
}
}  // namespace

// Reads items such as "1,12,20-25". On failure ids may already hold the items before the bad one.
bool ParseSensorList(const std::string& text, std::vector<int32_t>& ids, std::string& error)
{
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        // The search starts at the second character so that a leading minus stays part of the
        // number: "-5" is one id and "-5--3" the range from -5 to -3.
        size_t dash = item.find('-', 1);
        int32_t first = 0;
        int32_t last = 0;
        bool ok = dash == std::string::npos
                      ? ToInt32(item, first) && (last = first, true)
                      : ToInt32(item.substr(0, dash), first) && ToInt32(item.substr(dash + 1), last) && first <= last;
        // The difference is one less than the number of new ids, hence the comparison with >=:
        // "1-100000" just fits and "0-100000" does not. Widening to 64 bits keeps the subtraction
        // from overflowing.
        if (!ok || static_cast<int64_t>(last) - first + ids.size() >= MAX_IDS) {
            error = "bad sensor list item \"" + item + "\"";
            return false;
        }
        // A 64-bit counter can step past INT32_MAX, so a range ending there still terminates.
        for (int64_t id = first; id <= last; ++id) {
            ids.push_back(static_cast<int32_t>(id));
        }
    }
    if (ids.empty()) {
        error = "empty sensor list";
        return false;
    }
    return true;
}

// The id doubles as the sensor type. The delays are in nanoseconds, 1 ms and 1 s.
YorxSensorInformation DefaultSensor(int32_t id)
{
    YorxSensorInformation info;
    info.sensorName = "sim_sensor_" + std::to_string(id);
    info.vendorName = "mivo_sim";
    info.firmwareVersion = "1.0";
    info.hardwareVersion = "1.0";
    info.sensorTypeId = id;
    info.sensorId = id;
    info.maxRange = 100.0f;
    info.accuracy = 0.01f;
    info.power = 0.5f;
    info.minDelay = 1000000;
    info.maxDelay = 1000000000;
    return info;
}

bool ParseConfig(const std::string& text, SimConfig& config, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // The cut comes before the words are split, so a value cannot contain a hash sign, and the
        // error message shows the line without its comment.
        size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.resize(hash);
        }
        std::istringstream words(line);
        std::string directive;
        if (!(words >> directive)) {
            continue;
        }
        // Stays false for an unknown directive, which is then reported like any other bad line.
        bool ok = false;
        if (directive == "sensor") {
            ok = ParseSensorLine(words, config);
        } else if (directive == "event") {
            ok = ParseEventLine(words, config);
        } else if (directive == "fail") {
            ok = ParseFailLine(words, config);
        } else if (directive == "exit-after") {
            std::string seconds;
            ok = (words >> seconds) && ToInt64(seconds, config.exitAfterSeconds) && config.exitAfterSeconds >= 0;
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace sensor_sim
