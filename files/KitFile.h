#pragma once

#include "KitHost.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace halden {

inline constexpr char kKitExtension[] = ".kit";
inline constexpr int kKitFormatVersion = 1;

// The kit file text: a JSON object with "format", "version", "product",
// "name" (passed through sanitiseKitName) and "params", one line per member
// and per parameter, LF line ends. Entry i pairs the host's kit parameter ID i
// with values[i], for every i that both lists have.
juce::String kitToText(const KitHost& host, const juce::String& name, const std::vector<float>& values);

// Reads a kit file, or the kit parameters of a preset file. Returns the
// error message, empty on success. values always ends up with one value per
// kit parameter: the file's values on success, the defaults on failure (not
// to be applied). name is replaced only by a non-empty name from a kit file;
// the caller passes in the name to use otherwise.
juce::String kitFromText(KitHost& host, const juce::String& text, std::vector<float>& values, juce::String& name);

} // namespace halden
