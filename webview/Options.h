#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace halden::webview {

struct Colour {
    std::uint8_t red = 11;
    std::uint8_t green = 11;
    std::uint8_t blue = 12;
};

// What the command line asks for: the panel page, which must be served on
// loopback over plain HTTP, and the colour shown behind it while it loads.
struct Options {
    std::string url;
    int port = 0;
    Colour background;
};

// Either the options or the reason they were refused, for standard error.
struct ParsedOptions {
    std::optional<Options> options;
    std::string error;
};

ParsedOptions parseCommandLine(int argc, char** argv);

} // namespace halden::webview
