/*
 * Turns the bytes of one page message into a call by way of UTF-8 text and a JSON object, and
 * leaves judging the name to the caller.
 */
#include "PanelMessage.h"

#include "JsonText.h"
#include "TextBytes.h"

namespace halden {

std::optional<PanelCallMessage> decodePanelCall(const std::string& bytes) {
    const auto text = textFromBytes(bytes.data(), bytes.size());
    const auto parsed = text ? parseJsonText(*text) : std::nullopt;
    if (!parsed || parsed->getDynamicObject() == nullptr)
        return std::nullopt;
    const auto* object = parsed->getDynamicObject();
    PanelCallMessage message;
    message.id = object->getProperty("id");
    // An id sent as null still counts as present, so hasId tells it from a missing one.
    message.hasId = object->hasProperty("id");
    message.name = object->getProperty("call");
    if (const auto* list = object->getProperty("args").getArray())
        message.args = *list;
    return message;
}

} // namespace halden
