/*
 * Builds and checks the root element that preset and sound files share. makeFileHeader hands the
 * caller an owned root to fill, while checkFileHeader turns text into either a usable root or a
 * refusal message, never both. firstChildElement then leads from a root to its content.
 */
#include "FileHeader.h"

#include "XmlText.h"

#include "ProductIdentity.h"

namespace halden {

std::unique_ptr<juce::XmlElement> makeFileHeader(const juce::String& kind) {
    auto root = std::make_unique<juce::XmlElement>(kHeaderTag);
    root->setAttribute("format", kHeaderFormat);
    root->setAttribute("product", kProductName);
    root->setAttribute("kind", kind);
    root->setAttribute("version", kProgramVersion);
    return root;
}

CheckedFile checkFileHeader(const juce::String& text, const juce::String& kind) {
    auto root = parseXmlText(text);
    if (root == nullptr || root->getTagName() != kHeaderTag || root->getStringAttribute("product") != kProductName ||
        root->getStringAttribute("kind") != kind)
        return {nullptr, juce::String("Not a ") + kProductName + " " + kind};
    // Missing or not a number reads as 0.
    const auto format = root->getStringAttribute("format").getLargeIntValue();
    // With kHeaderFormat at 1, format "2" is refused here as newer, while "0" or "-1" goes on to
    // the damaged case below.
    if (format > kHeaderFormat)
        return {nullptr, juce::String("Made by a newer ") + kProductName};
    if (format <= 0)
        return {nullptr, "Damaged " + kind};
    return {std::move(root), {}};
}

const juce::XmlElement* firstChildElement(const juce::XmlElement& parent) {
    for (const auto* child : parent.getChildIterator())
        if (!child->isTextElement())
            return child;
    return nullptr;
}

} // namespace halden
