#pragma once

#include <utility>

namespace halden::panelserver {

// Calls a user's callback, if set, and swallows what it throws: a callback
// must not take the server's thread down.
template <class Function, class... Arguments> void invokeQuietly(const Function& function, Arguments&&... arguments) {
    if (!function)
        return;
    try {
        function(std::forward<Arguments>(arguments)...);
    } catch (...) {
    }
}

} // namespace halden::panelserver
