// input_inject add --name N [--vendor V] [--product P] [--phys S] [--uniq U]
//                  [--keyboard-type T] [--pointer] [--keyboard]
// input_inject remove ID
// input_inject list
// input_inject pointer --x X --y Y [--dx DX] [--dy DY] [--device ID] [--button B]
// input_inject key --code C [--up] [--device ID]
// Changes the devices of input_svc or injects one event; add prints the new
// id, list one device a line ("<id> <phys> <name>"), the events print how
// many monitors took them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input_manager.h"

using namespace MIVO::ZOD;

namespace {

int Usage()
{
    fprintf(stderr,
            "usage: input_inject add --name N [--vendor V] [--product P] [--phys S] [--uniq U] "
            "[--keyboard-type T] [--pointer] [--keyboard]\n"
            "       input_inject remove ID\n"
            "       input_inject list\n"
            "       input_inject pointer --x X --y Y [--dx DX] [--dy DY] [--device ID] [--button B]\n"
            "       input_inject key --code C [--up] [--device ID]\n");
    return 2;
}

// Decimal or 0x hexadecimal, within int32 (hexadecimal up to 0xffffffff,
// taken as its bit pattern).
bool ParseInt(const char* text, int32_t& value)
{
    char* end = nullptr;
    errno = 0;
    long long parsed = strtoll(text, &end, 0);
    if (end == text || *end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > UINT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(static_cast<uint32_t>(parsed));
    return parsed <= INT32_MAX || strncmp(text, "0x", 2) == 0 || strncmp(text, "0X", 2) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    std::string command = argv[1];
    InputDeviceInfo device;
    int32_t x = 0;
    int32_t y = 0;
    int32_t dx = 0;
    int32_t button = -1;  // none held
    int32_t dy = 0;
    int32_t deviceId = -1;
    int32_t code = -1;
    bool up = false;
    int32_t removeId = -1;
    int first = 2;
    if (command == "list") {
        std::vector<InputDeviceInfo> devices;
        if (argc != 2 || InputManager::GetInstance()->GetDevices(devices) != 0) {
            fprintf(stderr, "input_inject: no device list\n");
            return argc != 2 ? Usage() : 1;
        }
        for (const auto& present : devices) {
            printf("%d %s %s\n", present.id, present.phys.c_str(), present.name.c_str());
        }
        return 0;
    }
    if (command == "remove") {
        if (argc != 3 || !ParseInt(argv[2], removeId)) {
            return Usage();
        }
        first = argc;
    }
    for (int i = first; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "--pointer") {
            device.isPointer = true;
        } else if (option == "--keyboard") {
            device.isKeyboard = true;
        } else if (option == "--up") {
            up = true;
        } else if (option == "--name" && hasValue) {
            device.name = argv[++i];
        } else if (option == "--phys" && hasValue) {
            device.phys = argv[++i];
        } else if (option == "--uniq" && hasValue) {
            device.uniq = argv[++i];
        } else if (hasValue) {
            int32_t* target = option == "--vendor"          ? &device.vendor
                              : option == "--product"       ? &device.product
                              : option == "--keyboard-type" ? &device.keyboardType
                              : option == "--x"             ? &x
                              : option == "--y"             ? &y
                              : option == "--dx"            ? &dx
                              : option == "--dy"            ? &dy
                              : option == "--device"        ? &deviceId
                              : option == "--code"          ? &code
                              : option == "--button"        ? &button
                                                            : nullptr;
            if (target == nullptr || !ParseInt(argv[++i], *target)) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    InputManager* input = InputManager::GetInstance();
    if (command == "add") {
        int32_t id = input->AddDevice(device);
        if (id < 0) {
            fprintf(stderr, "input_inject: the input service refused the device\n");
            return 1;
        }
        printf("%d\n", id);
        return 0;
    }
    if (command == "remove") {
        if (input->RemoveDevice(removeId) != 0) {
            fprintf(stderr, "input_inject: no device %d\n", removeId);
            return 1;
        }
        return 0;
    }
    int32_t reached = -1;
    if (command == "pointer") {
        PointerEvent event;
        event.SetDeviceId(deviceId);
        event.SetSourceType(PointerEvent::SOURCE_TYPE_MOUSE);
        event.SetPointerAction(PointerEvent::POINTER_ACTION_MOVE);
        if (button >= 0) {
            event.SetButtonPressed(button);
        }
        event.AddFlag(InputEvent::EVENT_FLAG_SIMULATE);
        PointerEvent::PointerItem item;
        item.SetDisplayX(x);
        item.SetDisplayY(y);
        item.SetRawDx(dx);
        item.SetRawDy(dy);
        event.AddPointerItem(item);
        reached = input->InjectPointerEvent(event);
    } else if (command == "key" && code >= 0) {
        KeyEvent event;
        event.SetDeviceId(deviceId);
        event.SetKeyCode(code);
        event.SetKeyAction(up ? KeyEvent::KEY_ACTION_UP : KeyEvent::KEY_ACTION_DOWN);
        event.AddFlag(InputEvent::EVENT_FLAG_SIMULATE);
        KeyEvent::KeyItem item;
        item.SetKeyCode(code);
        item.SetPressed(!up);
        event.AddKeyItem(item);
        reached = input->InjectKeyEvent(event);
    } else {
        return Usage();
    }
    if (reached < 0) {
        fprintf(stderr, "input_inject: the input service refused the event\n");
        return 1;
    }
    printf("delivered %d\n", reached);
    return 0;
}
