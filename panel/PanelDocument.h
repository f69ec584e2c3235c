#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace halden {

// The one document the panel server hands out: "index.html" with any query,
// or the bare root. The path's last segment, cut at its first "?", names the
// resource; anything else is no resource.
bool isPanelDocumentPath(const juce::String& path);

// The panel's HTML as compiled into the program (unscrambled and
// decompressed once, then kept); nothing when it is empty.
std::optional<juce::MemoryBlock> panelDocument();

} // namespace halden
