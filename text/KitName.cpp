#include "KitName.h"

#include "XmlText.h"

#include <algorithm>
#include <array>

namespace halden {

namespace {

constexpr int kMaxNameLength = 40;

// Characters that paths or common file systems reserve; characters that no
// XML may hold are replaced too, as the name goes into saved states.
constexpr std::array<juce::juce_wchar, 9> kReserved = {'\\', '/', ':', '*', '?', '"', '<', '>', '|'};

bool isReplaced(juce::juce_wchar c) {
    return c < 32 || c == 127 || !isXmlCharacter(c) ||
           std::find(kReserved.begin(), kReserved.end(), c) != kReserved.end();
}

} // namespace

juce::String sanitiseKitName(const juce::String& text) {
    const auto trimmed = text.trim();
    juce::String name;
    for (auto p = trimmed.getCharPointer(); !p.isEmpty();) {
        const auto c = p.getAndAdvance();
        name += isReplaced(c) ? juce::juce_wchar('-') : c;
    }
    name = name.trim();
    while (name.startsWithChar('.'))
        name = name.substring(1).trimStart();
    if (name.length() > kMaxNameLength)
        name = name.substring(0, kMaxNameLength).trimEnd();
    return name;
}

} // namespace halden
