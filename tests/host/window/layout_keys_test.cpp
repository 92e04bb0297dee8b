#include "host/window/sdl_keys.h"
#include "host/window/window_layout.h"

#include <SDL_keyboard.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

TEST(WindowLayout, TheInspectorsPanelGoesBesideThePictureWhereThereIsRoomElseOverIt) {
    struct Case {
        int w, h;
        bool beside;
        host::picture::Rect panel, picture_area;
    } cases[] = {
        {1920, 1080, true, {1280, 300, 640, 480}, {0, 0, 1280, 1080}}, // one step beside
        {2560, 960, true, {1280, 0, 1280, 960}, {0, 0, 1280, 960}},    // two steps beside
        {960, 720, false, {160, 120, 640, 480}, {0, 0, 960, 720}},     // over, centred
        {1280, 960, true, {640, 240, 640, 480}, {0, 0, 640, 960}},     // half and half
        {1280, 1400, false, {0, 220, 1280, 960}, {0, 0, 1280, 1400}},  // tall: over
        {400, 300, false, {0, 0, 400, 300}, {0, 0, 400, 300}},         // over, shrunk to fit
    };
    for (const Case& c : cases) {
        host::PanelPlacement p = host::place_panel(c.w, c.h);
        std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(p.beside, c.beside) << at;
        for (auto [got, want] : {std::pair{p.panel, c.panel}, {p.picture_area, c.picture_area}}) {
            EXPECT_EQ(got.x, want.x) << at;
            EXPECT_EQ(got.y, want.y) << at;
            EXPECT_EQ(got.w, want.w) << at;
            EXPECT_EQ(got.h, want.h) << at;
        }
    }
}

TEST(WindowLayout, TheDefaultScaleLeavesRoomOnTheDesktop) {
    EXPECT_EQ(host::default_scale(1920, 1040), 3);
    EXPECT_EQ(host::default_scale(2560, 1400), 5);
    EXPECT_EQ(host::default_scale(1280, 1024), 3);
    EXPECT_EQ(host::default_scale(800, 600), 2);
    EXPECT_EQ(host::default_scale(320, 200), 1); // never below one step
}

TEST(SdlKeys, TheKeysThatTheProgramWatchesSendTheirSet1Codes) {
    struct Case {
        SDL_Scancode key;
        Bytes make, brk;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
        {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}}, // counts as Enter: E0h is ignored
        {SDL_SCANCODE_A, {0x1E}, {0x9E}},
        {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
        {SDL_SCANCODE_F10, {0x44}, {0xC4}},
        {SDL_SCANCODE_KP_5, {0x4C}, {0xCC}},
        {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
        {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
        {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
        {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        {SDL_SCANCODE_VOLUMEUP, {}, {}}, // not on a PC keyboard of the time
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::set1_scan_codes(c.key, true), c.make) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(host::set1_scan_codes(c.key, false), c.brk) << SDL_GetScancodeName(c.key);
    }
}

TEST(SdlKeys, EveryMappedKeyHasItsOwnCodeAndABreakCodeOfMakeOr80h) {
    std::set<Bytes> makes;
    int mapped = 0;
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        auto key = static_cast<SDL_Scancode>(s);
        Bytes make = host::set1_scan_codes(key, true);
        if (make.empty()) continue;
        ++mapped;
        // ISO and ANSI name the key beside Enter differently; both are the one PC key 2Bh.
        if (key != SDL_SCANCODE_NONUSHASH) {
            EXPECT_TRUE(makes.insert(make).second) << SDL_GetScancodeName(key);
        }
        if (key == SDL_SCANCODE_PAUSE || key == SDL_SCANCODE_PRINTSCREEN) continue;
        Bytes brk = host::set1_scan_codes(key, false);
        ASSERT_EQ(brk.size(), make.size());
        if (make.size() == 2) {
            EXPECT_EQ(brk[0], 0xE0);
        }
        EXPECT_EQ(brk.back(), make.back() | 0x80) << SDL_GetScancodeName(key);
        EXPECT_LT(make.back(), 0x80);
    }
    EXPECT_GE(mapped, 101); // a full 101/102-key keyboard
}
