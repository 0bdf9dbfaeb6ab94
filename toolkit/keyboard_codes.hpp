// Layout codes of the on-screen keyboards, as field descriptors name them in `withKeyboard`.
#pragma once

constexpr int keyboard_QWERTY = 0;
constexpr int keyboard_NUMPAD = 1;
constexpr int keyboard_DISABLED = 2;
constexpr int keyboard_NUMPAD_MULTIPOINT = 3;
