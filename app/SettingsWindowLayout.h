#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

// The audio and MIDI settings window's size and place on its screen, apart
// from the window itself.
namespace halden::audiosettings {

inline constexpr int kFooter = 52, kButtonWidth = 96, kMaxWidth = 500, kMinHeight = 240;
// Where the window goes when no display reports its user area.
inline const juce::Rectangle<int> kFallbackArea{0, 0, 1280, 800};

// The content's size on a screen's user area, given the window's border
// (title bar and frame, at least 40) and the device selector's height: as wide
// as the room allows up to 500, as high as the selector and the footer need
// within the room, never below 240.
inline juce::Point<int> settingsContentSize(juce::Rectangle<int> area, int border, int selectorHeight) {
    border = std::max(40, border);
    const bool wide = area.getWidth() >= 700;
    const int roomWidth = area.getWidth() - (wide ? 80 : 24);
    const int roomHeight = area.getHeight() - (wide ? 40 : 12);
    int height = std::max(kMinHeight, roomHeight - border);
    height = std::min(height, selectorHeight + kFooter);
    if (selectorHeight < kMinHeight - kFooter)
        height = kMinHeight;
    return {std::min(roomWidth, kMaxWidth), height};
}

// The window's bounds cut to the area's size and moved inside it; a window
// wider or higher than the area keeps its left or top edge on the area's.
inline juce::Rectangle<int> clampToArea(juce::Rectangle<int> bounds, juce::Rectangle<int> area) {
    bounds.setWidth(std::min(bounds.getWidth(), area.getWidth()));
    bounds.setHeight(std::min(bounds.getHeight(), area.getHeight()));
    bounds.setX(juce::jlimit(area.getX(), std::max(area.getX(), area.getRight() - bounds.getWidth()), bounds.getX()));
    bounds.setY(juce::jlimit(area.getY(), std::max(area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY()));
    return bounds;
}

} // namespace halden::audiosettings
