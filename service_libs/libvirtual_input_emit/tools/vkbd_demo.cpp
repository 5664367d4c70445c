// vkbd_demo --type TEXT: types TEXT on a virtual keyboard, a key-down and a
// key-up (each with a report) per character, shift around capitals.
#include <linux/input.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "virtual_device_inject.h"
#include "virtual_keyboard.h"

using MIVO::ExternalDeviceManager::VirtualDeviceInject;
using MIVO::ExternalDeviceManager::VirtualKeyboard;

namespace {

// Key code of a character on a US layout, and whether it needs shift; 0
// when it has none.
uint16_t KeyOf(char c, bool* shift)
{
  static const char kLetters[] = "qwertyuiopasdfghjklzxcvbnm";
  static const uint16_t kLetterKeys[] = {KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O,
                                         KEY_P, KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K,
                                         KEY_L, KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M};
  *shift = isupper(static_cast<unsigned char>(c)) != 0;
  char lower = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (const char* at = lower != '\0' ? strchr(kLetters, lower) : nullptr) {
    return kLetterKeys[at - kLetters];
  }
  *shift = false;
  if (c >= '1' && c <= '9') {
    return static_cast<uint16_t>(KEY_1 + (c - '1'));
  }
  switch (c) {
    case '0': return KEY_0;
    case ' ': return KEY_SPACE;
    case '\n': return KEY_ENTER;
    case '-': return KEY_MINUS;
    case '=': return KEY_EQUAL;
    case ',': return KEY_COMMA;
    case '.': return KEY_DOT;
    case '/': return KEY_SLASH;
    default: return 0;
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 3 || strcmp(argv[1], "--type") != 0) {
    fprintf(stderr, "usage: vkbd_demo --type TEXT\n");
    return 2;
  }
  std::vector<Hid_EmitItem> items;
  auto press = [&items](uint16_t key, uint32_t value) {
    items.push_back({EV_KEY, key, value});
    items.push_back({EV_SYN, SYN_REPORT, 0});
  };
  for (const char* c = argv[2]; *c != '\0'; ++c) {
    bool shift = false;
    uint16_t key = KeyOf(*c, &shift);
    if (key == 0) {
      fprintf(stderr, "vkbd_demo: no key types '%c'\n", *c);
      return 2;
    }
    if (shift) {
      press(KEY_LEFTSHIFT, 1);
    }
    press(key, 1);
    press(key, 0);
    if (shift) {
      press(KEY_LEFTSHIFT, 0);
    }
  }
  auto keyboard = std::make_unique<VirtualDeviceInject>(std::make_shared<VirtualKeyboard>());
  if (!keyboard->IsReady()) {
    fprintf(stderr, "vkbd_demo: cannot create the keyboard (is /dev/uinput there?)\n");
    return 1;
  }
  keyboard->EmitEvent(items);
  keyboard.reset();  // the queued events are written before the device goes
  printf("typed %zu characters\n", strlen(argv[2]));
  return 0;
}
