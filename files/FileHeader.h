#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace halden {

// Preset and sound files share one root element, the header:
// <HaldenWorks format="1" product="Korvo" kind="..." version="1.4.7">.
inline constexpr char kHeaderTag[] = "HaldenWorks";
inline constexpr int kHeaderFormat = 1;
inline constexpr char kPresetKind[] = "preset";
inline constexpr char kSoundKind[] = "sound";

// A new header element of the kind, its attributes in the order above.
std::unique_ptr<juce::XmlElement> makeFileHeader(const juce::String& kind);

// What checking a file's header gives: the parsed root element when the file
// may be read further, otherwise the message that refuses it.
struct CheckedFile {
    std::unique_ptr<juce::XmlElement> root;
    juce::String error;
};

// Parses the text and checks its header against the kind being opened:
// "Not a Korvo <kind>" for text that is not XML, a wrong tag, product or
// kind; "Made by a newer Korvo" for a format above ours; "Damaged <kind>"
// for a missing or non-positive format. The "version" attribute is not read.
CheckedFile checkFileHeader(const juce::String& text, const juce::String& kind);

// The first child that is an element rather than text, or nullptr.
const juce::XmlElement* firstChildElement(const juce::XmlElement& parent);

} // namespace halden
