#include "host/play/menu_keys.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vornak {
namespace {

TEST(MenuKeys, KeyTable) {
    struct Case { int key; MenuAction action; };
    const std::vector<Case> cases = {
        {0x40000052, ACTION_UP},       {0x40000051, ACTION_DOWN},     {0x40000050, ACTION_LEFT},
        {0x4000004F, ACTION_RIGHT},    {13, ACTION_OK},               {32, ACTION_OK},
        {0x40000058, ACTION_OK},       {113, ACTION_PREV_TAB},        {0x4000004B, ACTION_PREV_TAB},
        {101, ACTION_NEXT_TAB},        {0x4000004E, ACTION_NEXT_TAB}, {8, ACTION_BACK},
        {43, ACTION_PLUS},             {61, ACTION_PLUS},             {0x40000057, ACTION_PLUS},
        {45, ACTION_MINUS},            {0x40000056, ACTION_MINUS},    {115, ACTION_SOLO},
        {114, ACTION_SWAP_SEND},
    };
    for (const Case& c : cases) {
        MenuAction out = ACTION_SOLO;
        ASSERT_TRUE(menu_action_from_key(c.key, out)) << std::hex << c.key;
        EXPECT_EQ(out, c.action) << std::hex << c.key;
    }
    for (int key : std::vector<int>{0, 9, 27, 97, 119, 81, 0x4000003A, 0x40000059, SDLK_TAB, SDLK_F5, SDLK_ESCAPE}) {
        MenuAction out = ACTION_SOLO;
        EXPECT_FALSE(menu_action_from_key(key, out)) << std::hex << key;
        EXPECT_EQ(out, ACTION_SOLO) << "untouched";
    }
}

TEST(MenuKeys, ButtonTable) {
    const std::array<int, 21> expected = {
        ACTION_OK, ACTION_BACK, ACTION_SWAP_SEND, -1, -1, -1, -1, -1, -1,
        ACTION_PREV_TAB, ACTION_NEXT_TAB, ACTION_UP, ACTION_DOWN, ACTION_LEFT, ACTION_RIGHT,
        -1, -1, -1, -1, -1, -1};
    for (int b = -1; b <= 22; ++b) {
        MenuAction out = ACTION_PLUS;
        const int want = (b >= 0 && b < 21) ? expected[b] : -1;
        EXPECT_EQ(menu_action_from_button(b, out), want >= 0) << b;
        EXPECT_EQ(static_cast<int>(out), want >= 0 ? want : ACTION_PLUS) << b;
    }
}

}  // namespace
}  // namespace vornak
