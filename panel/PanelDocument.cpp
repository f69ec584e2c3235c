/*
 * Recognises the paths that mean the panel page and rebuilds its HTML from the packed bytes by
 * copying, unscrambling and gunzipping them.
 */
#include "PanelDocument.h"

#include "PackedPanel.h"
#include "PanelScramble.h"

#include <vector>

namespace halden {

bool isPanelDocumentPath(const juce::String& path) {
    auto name = path.fromLastOccurrenceOf("/", false, false);
    name = name.upToFirstOccurrenceOf("?", false, false);
    return name.isEmpty() || name == "index.html";
}

namespace {

juce::MemoryBlock unpackPanel() {
    // The scramble works in place, so it runs on a copy and the packed array keeps its bytes.
    std::vector<unsigned char> bytes(kPackedPanel, kPackedPanel + kPackedPanelSize);
    scramblePanelBytes(bytes.data(), bytes.size());
    juce::MemoryInputStream compressed(bytes.data(), bytes.size(), false);
    juce::GZIPDecompressorInputStream gzip(&compressed, false, juce::GZIPDecompressorInputStream::gzipFormat);
    juce::MemoryBlock html;
    juce::MemoryOutputStream out(html, false);
    out.writeFromInputStream(gzip, -1);
    // The stream may enlarge the block beyond what it has written; flushing trims it to the true
    // length before it is returned.
    out.flush();
    return html;
}

} // namespace

std::optional<juce::MemoryBlock> panelDocument() {
    static const juce::MemoryBlock html = unpackPanel();
    if (html.isEmpty())
        return std::nullopt;
    return html;
}

} // namespace halden
