#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace halden {

// Parses XML text that came from outside (files, saved states). The text is
// first checked for well-formedness by a strict, hardened parser; only
// well-formed text without processing instructions reaches the framework's
// XML reader, which can loop or read out of bounds on some malformed input
// and loops for ever on a processing instruction followed by text. Nothing
// when the text is refused.
std::unique_ptr<juce::XmlElement> parseXmlText(const juce::String& text);

// A character XML 1.0 text may hold: no control characters but tab, line
// feed and carriage return, no surrogate halves, not U+FFFE or U+FFFF. Text
// with any other character is written into XML as a reference that no strict
// reader takes back, so a saved state holding it would no longer load.
bool isXmlCharacter(juce::juce_wchar c);
bool isXmlText(const juce::String& text);

} // namespace halden
