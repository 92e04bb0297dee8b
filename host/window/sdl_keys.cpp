/*
 * Turns an SDL scancode into set 1 keyboard bytes by looking it up in a table that the compiler
 * builds, so a lookup needs no setup at run time. A table entry holds a single code byte and
 * whether an E0h prefix precedes it; the release code is derived from the press code rather than
 * stored. Print Screen and Pause do not fit that shape and are answered before the table is
 * consulted. Nothing here keeps state between calls, so tracking which keys are down is left to
 * the caller.
 */
#include "host/window/sdl_keys.h"

#include <array>

namespace host {

namespace {

// Entries are written through build_table's two helpers. An entry left at its defaults means the
// key yields no bytes.
struct Set1Key {
    std::uint8_t make = 0; // 0: no such key on a PC keyboard
    // Selects the two-byte form, E0h followed by the code. It has to be kept beside the code
    // because plain and extended keys reuse the same code values.
    bool extended = false;
};

// The index is the SDL scancode itself. As this runs in a constant expression, an index outside
// the array would stop the build instead of writing past the end.
constexpr std::array<Set1Key, SDL_NUM_SCANCODES> build_table() {
    // The empty braces give all entries make = 0, so any scancode not assigned below counts as
    // absent.
    std::array<Set1Key, SDL_NUM_SCANCODES> t{};
    auto plain = [&](SDL_Scancode s, std::uint8_t make) { t[s] = {make, false}; };
    auto extended = [&](SDL_Scancode s, std::uint8_t make) { t[s] = {make, true}; };

    plain(SDL_SCANCODE_ESCAPE, 0x01);
    constexpr SDL_Scancode digits[] = {
        SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5,
        SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9, SDL_SCANCODE_0};
    // The codes follow the keys' order on the keyboard, with 0 after 9: the 1 key gets 02h, 9 gets
    // 0Ah and 0 gets 0Bh. The order of the array therefore matters.
    for (int i = 0; i < 10; ++i) plain(digits[i], static_cast<std::uint8_t>(0x02 + i));
    plain(SDL_SCANCODE_MINUS, 0x0C);
    plain(SDL_SCANCODE_EQUALS, 0x0D);
    plain(SDL_SCANCODE_BACKSPACE, 0x0E);
    plain(SDL_SCANCODE_TAB, 0x0F);
    constexpr SDL_Scancode top[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
                                    SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I,
                                    SDL_SCANCODE_O, SDL_SCANCODE_P};
    // Q gets 10h and P, the tenth, 19h.
    for (int i = 0; i < 10; ++i) plain(top[i], static_cast<std::uint8_t>(0x10 + i));
    plain(SDL_SCANCODE_LEFTBRACKET, 0x1A);
    plain(SDL_SCANCODE_RIGHTBRACKET, 0x1B);
    plain(SDL_SCANCODE_RETURN, 0x1C);
    plain(SDL_SCANCODE_LCTRL, 0x1D);
    constexpr SDL_Scancode home[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,
                                     SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
                                     SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L};
    // A gets 1Eh and L, the ninth, 26h.
    for (int i = 0; i < 9; ++i) plain(home[i], static_cast<std::uint8_t>(0x1E + i));
    plain(SDL_SCANCODE_SEMICOLON, 0x27);
    plain(SDL_SCANCODE_APOSTROPHE, 0x28);
    plain(SDL_SCANCODE_GRAVE, 0x29);
    plain(SDL_SCANCODE_LSHIFT, 0x2A);
    plain(SDL_SCANCODE_BACKSLASH, 0x2B);
    plain(SDL_SCANCODE_NONUSHASH, 0x2B); // the same key position on ISO keyboards
    constexpr SDL_Scancode bottom[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C,
                                       SDL_SCANCODE_V, SDL_SCANCODE_B, SDL_SCANCODE_N,
                                       SDL_SCANCODE_M};
    for (int i = 0; i < 7; ++i) plain(bottom[i], static_cast<std::uint8_t>(0x2C + i));
    plain(SDL_SCANCODE_COMMA, 0x33);
    plain(SDL_SCANCODE_PERIOD, 0x34);
    plain(SDL_SCANCODE_SLASH, 0x35);
    plain(SDL_SCANCODE_RSHIFT, 0x36);
    plain(SDL_SCANCODE_KP_MULTIPLY, 0x37);
    plain(SDL_SCANCODE_LALT, 0x38);
    plain(SDL_SCANCODE_SPACE, 0x39);
    plain(SDL_SCANCODE_CAPSLOCK, 0x3A);
    // Relies on SDL numbering F1 to F10 consecutively. F10 ends at 44h; F11 and F12 do not
    // continue the run and are set separately.
    for (int i = 0; i < 10; ++i)
        plain(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), static_cast<std::uint8_t>(0x3B + i));
    plain(SDL_SCANCODE_NUMLOCKCLEAR, 0x45);
    plain(SDL_SCANCODE_SCROLLLOCK, 0x46);
    plain(SDL_SCANCODE_KP_7, 0x47);
    plain(SDL_SCANCODE_KP_8, 0x48);
    plain(SDL_SCANCODE_KP_9, 0x49);
    plain(SDL_SCANCODE_KP_MINUS, 0x4A);
    plain(SDL_SCANCODE_KP_4, 0x4B);
    plain(SDL_SCANCODE_KP_5, 0x4C);
    plain(SDL_SCANCODE_KP_6, 0x4D);
    plain(SDL_SCANCODE_KP_PLUS, 0x4E);
    plain(SDL_SCANCODE_KP_1, 0x4F);
    plain(SDL_SCANCODE_KP_2, 0x50);
    plain(SDL_SCANCODE_KP_3, 0x51);
    plain(SDL_SCANCODE_KP_0, 0x52);
    plain(SDL_SCANCODE_KP_PERIOD, 0x53);
    plain(SDL_SCANCODE_NONUSBACKSLASH, 0x56);
    plain(SDL_SCANCODE_F11, 0x57);
    plain(SDL_SCANCODE_F12, 0x58);
    plain(SDL_SCANCODE_KP_EQUALS, 0x59);
    plain(SDL_SCANCODE_INTERNATIONAL2, 0x70); // katakana/hiragana
    plain(SDL_SCANCODE_INTERNATIONAL1, 0x73); // ro
    plain(SDL_SCANCODE_INTERNATIONAL4, 0x79); // henkan
    plain(SDL_SCANCODE_INTERNATIONAL5, 0x7B); // muhenkan
    plain(SDL_SCANCODE_INTERNATIONAL3, 0x7D); // yen

    // Many of these share their code with a plain key and differ by the prefix only: keypad Enter
    // and Return are both 1Ch, Home and keypad 7 both 47h.
    extended(SDL_SCANCODE_KP_ENTER, 0x1C);
    extended(SDL_SCANCODE_RCTRL, 0x1D);
    extended(SDL_SCANCODE_KP_DIVIDE, 0x35);
    extended(SDL_SCANCODE_RALT, 0x38);
    extended(SDL_SCANCODE_HOME, 0x47);
    extended(SDL_SCANCODE_UP, 0x48);
    extended(SDL_SCANCODE_PAGEUP, 0x49);
    extended(SDL_SCANCODE_LEFT, 0x4B);
    extended(SDL_SCANCODE_RIGHT, 0x4D);
    extended(SDL_SCANCODE_END, 0x4F);
    extended(SDL_SCANCODE_DOWN, 0x50);
    extended(SDL_SCANCODE_PAGEDOWN, 0x51);
    extended(SDL_SCANCODE_INSERT, 0x52);
    extended(SDL_SCANCODE_DELETE, 0x53);
    extended(SDL_SCANCODE_LGUI, 0x5B);
    extended(SDL_SCANCODE_RGUI, 0x5C);
    extended(SDL_SCANCODE_APPLICATION, 0x5D);
    extended(SDL_SCANCODE_POWER, 0x5E);
    extended(SDL_SCANCODE_SLEEP, 0x5F);
    return t;
}

// The codes stay below 80h, which leaves the top bit free to mark a release.
constexpr auto kTable = build_table();

} // namespace

std::vector<std::uint8_t> set1_scan_codes(SDL_Scancode key, bool pressed) {
    // Two prefixed codes each way, with the release undoing them in reverse order: 2Ah then 37h go
    // down, B7h then AAh come up.
    if (key == SDL_SCANCODE_PRINTSCREEN) {
        if (pressed) return {0xE0, 0x2A, 0xE0, 0x37};
        return {0xE0, 0xB7, 0xE0, 0xAA};
    }
    // The press already carries its own release: 1Dh 45h is followed by 9Dh C5h, the same codes
    // with the top bit set.
    if (key == SDL_SCANCODE_PAUSE) {
        if (pressed) return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
        return {};
    }
    // Must precede the lookup, since the array is indexed without a check of its own.
    if (key < 0 || key >= SDL_NUM_SCANCODES) return {};
    Set1Key k = kTable[key];
    if (k.make == 0) return {};
    // Right Ctrl, stored as extended 1Dh, gives E0h 1Dh when pressed and E0h 9Dh when released; A
    // gives 1Eh and 9Eh.
    auto code = static_cast<std::uint8_t>(pressed ? k.make : k.make | 0x80);
    if (k.extended) return {0xE0, code};
    return {code};
}

} // namespace host
