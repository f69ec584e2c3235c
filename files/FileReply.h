#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// The reply of a file action to the panel: an object whose first member is
// "msg" (the result text, empty for nothing to say); callers add any further
// members after it.
inline juce::var fileReply(const juce::String& msg) {
    auto* reply = new juce::DynamicObject();
    reply->setProperty("msg", msg);
    return juce::var(reply);
}

} // namespace halden
