#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace halden {

// Parses XML text that came from outside (files, saved states). The text is
// first checked for well-formedness by a strict, hardened parser; only
// well-formed text reaches the framework's XML reader, which can loop or read
// out of bounds on some malformed input. Nothing when the text is refused.
std::unique_ptr<juce::XmlElement> parseXmlText(const juce::String& text);

} // namespace halden
