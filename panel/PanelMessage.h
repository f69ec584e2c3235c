#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace halden {

// One call a page sent: {"id": n, "call": name, "args": [...]}. Members that
// are missing or of another type read as an undefined id, a name that is not
// a text, or no arguments.
struct PanelCallMessage {
    juce::var id;
    bool hasId = false;
    juce::var name;
    juce::Array<juce::var> args;
};

// The call in one WebSocket text message; nothing when the text is not valid
// UTF-8, not JSON, or not an object, as it then carries no id to answer.
std::optional<PanelCallMessage> decodePanelCall(const std::string& bytes);

} // namespace halden
