/*
 * Turns the command line into options, or into one message saying why it was refused.
 * parseCommandLine() takes the arguments as pairs of name and value, leaves the address to
 * loopbackPort() and the colour to parseColour(), and stops at the first problem, so half-filled
 * options are never returned.
 */
#include "Options.h"

#include "Origin.h"

#include <charconv>
#include <string_view>

namespace halden::webview {

namespace {

constexpr std::string_view usage = "usage: korvo-webview --url http://127.0.0.1:PORT/PATH [--background R,G,B]";

bool parseComponent(std::string_view text, std::uint8_t& value) {
    unsigned number = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // The digits must fill the whole text: "12x" stops early, "-1" and " 1" do not parse, and
    // "256" is out of range.
    if (error != std::errc{} || stop != end || text.empty() || number > 255)
        return false;
    value = static_cast<std::uint8_t>(number);
    return true;
}

std::optional<Colour> parseColour(std::string_view text) {
    Colour colour;
    std::uint8_t* parts[] = {&colour.red, &colour.green, &colour.blue};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto comma = text.find(',');
        const bool last = i == 2;
        // A comma must follow the first two parts and none the third: "1,2" fails at the second
        // part, "1,2,3,4" at the third.
        if (last != (comma == std::string_view::npos))
            return std::nullopt;
        if (!parseComponent(text.substr(0, comma), *parts[i]))
            return std::nullopt;
        if (!last)
            text.remove_prefix(comma + 1);
    }
    return colour;
}

} // namespace

ParsedOptions parseCommandLine(int argc, char** argv) {
    Options options;
    bool haveUrl = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc)
            return {std::nullopt, std::string(usage)};
        const std::string_view value = argv[++i];
        // A second --url falls through to the usage text, while a later --background replaces an
        // earlier one.
        if (name == "--url" && !haveUrl) {
            options.url = value;
            const auto port = loopbackPort(options.url.c_str());
            if (!port)
                return {std::nullopt,
                        "korvo-webview: refusing " + options.url + ": only http://127.0.0.1:PORT/ addresses are shown"};
            options.port = *port;
            haveUrl = true;
        } else if (name == "--background") {
            const auto colour = parseColour(value);
            if (!colour)
                return {std::nullopt, "korvo-webview: --background wants R,G,B with each from 0 to 255"};
            options.background = *colour;
        } else {
            return {std::nullopt, std::string(usage)};
        }
    }
    if (!haveUrl)
        return {std::nullopt, std::string(usage)};
    return {options, {}};
}

} // namespace halden::webview
