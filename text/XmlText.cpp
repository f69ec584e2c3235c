#include "XmlText.h"

#include <expat.h>

#include <limits>

namespace halden {

namespace {

bool isWellFormed(const char* text, size_t length) {
    if (length > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return false;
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

} // namespace halden
