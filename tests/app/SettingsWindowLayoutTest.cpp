// The audio and MIDI settings window's size on a screen and its clamp into
// the screen's user area.
#include "SettingsWindowLayout.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

// One screen: its user area, the window border and the selector's height go in, and content is the
// expected width and height.
struct SizeCase {
    const char* what;
    juce::Rectangle<int> area;
    int border;
    int selectorHeight;
    juce::Point<int> content;
};

// The expected heights are the selector's plus 52, limited to the room less the border and never
// below 240: 300 gives 352, while 150 gives 202 and is raised to 240. The width is 500, or the
// room's width when that is smaller, as in 300 - 24 = 276.
TEST(SettingsWindowLayout, ContentFitsTheRoomOfTheScreen) {
    const SizeCase cases[] = {
        // 1024 x 640: room 944 x 600, less a border of 40.
        {"1024x640, tall selector", {0, 0, 1024, 640}, 40, 1000, {500, 560}},
        {"1024x640, border below 40 counts as 40", {0, 0, 1024, 640}, 12, 1000, {500, 560}},
        {"1024x640, thicker border", {0, 0, 1024, 640}, 64, 1000, {500, 536}},
        {"1024x640, selector shorter than the room", {0, 0, 1024, 640}, 40, 300, {500, 352}},
        {"1024x640, selector lower than 188", {0, 0, 1024, 640}, 40, 150, {500, 240}},
        // 600 x 400 is narrow: room 576 x 388.
        {"600x400, tall selector", {0, 0, 600, 400}, 40, 1000, {500, 348}},
        {"600x400 placed off the origin", {1280, 200, 600, 400}, 40, 1000, {500, 348}},
        {"300x200: never below 240 high", {0, 0, 300, 200}, 40, 1000, {276, 240}},
        {"the fallback area", audiosettings::kFallbackArea, 40, 1000, {500, 720}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audiosettings::settingsContentSize(c.area, c.border, c.selectorHeight), c.content) << c.what;
}

// A window that fits keeps its size and only moves: 500 wide at x = 900 ends up at 1024 - 500 =
// 524. One larger than the area shrinks to it, each dimension on its own, so 900 x 300 becomes 800
// x 300.
TEST(SettingsWindowLayout, WindowIsClampedIntoTheArea) {
    const struct {
        const char* what;
        juce::Rectangle<int> bounds, area, expected;
    } cases[] = {
        {"inside stays", {100, 100, 500, 400}, {0, 0, 1024, 640}, {100, 100, 500, 400}},
        {"past the bottom right", {900, 500, 500, 400}, {0, 0, 1024, 640}, {524, 240, 500, 400}},
        {"above and left", {-50, -70, 500, 400}, {0, 0, 1024, 640}, {0, 0, 500, 400}},
        {"larger than the area", {-50, -50, 700, 800}, {0, 0, 600, 400}, {0, 0, 600, 400}},
        {"area off the origin", {0, 0, 900, 300}, {100, 50, 800, 600}, {100, 50, 800, 300}},
    };
    // The label names the failing case, and the loop still runs the rest.
    for (const auto& c : cases)
        EXPECT_EQ(audiosettings::clampToArea(c.bounds, c.area), c.expected) << c.what;
}

} // namespace
} // namespace halden
