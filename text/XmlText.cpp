#include "XmlText.h"

#include <expat.h>

#include <limits>

namespace halden {

namespace {

// Stops the parse at a processing instruction (the XML declaration is not
// one). The framework's reader loops for ever on one that text follows
// inside an element, and none of the program's files holds any.
void refuseProcessingInstruction(void* parser, const XML_Char*, const XML_Char*) {
    XML_StopParser(static_cast<XML_Parser>(parser), XML_FALSE);
}

bool isWellFormed(const char* text, size_t length) {
    if (length > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return false;
    XML_UseParserAsHandlerArg(parser);
    XML_SetProcessingInstructionHandler(parser, refuseProcessingInstruction);
    const bool ok = XML_Parse(parser, text, static_cast<int>(length), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

} // namespace

std::unique_ptr<juce::XmlElement> parseXmlText(const juce::String& text) {
    if (!isWellFormed(text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return nullptr;
    return juce::parseXML(text);
}

bool isXmlCharacter(juce::juce_wchar c) {
    const auto code = static_cast<juce::uint32>(c);
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool isXmlText(const juce::String& text) {
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (!isXmlCharacter(p.getAndAdvance()))
            return false;
    return true;
}

} // namespace halden
