/*
 * Builds the options a checker runs with and tests the addresses that come from outside.
 * standardOptions() starts from the defaults and lets the environment replace the address and the
 * link prefix. Both replacements are judged by endOfHost(), and a refused one switches the check
 * off.
 */
#include "UpdateSettings.h"

#include "LinkOpener.h"
#include "ProductIdentity.h"
#include "SettingsFileOptions.h"

#include <cstdlib>

namespace halden::update {

namespace {

// getenv() gives null for an unset variable, which becomes an empty text, so callers treat unset
// and empty alike.
juce::String environment(const char* name) { return juce::String::fromUTF8(std::getenv(name)); }

bool hasOnlyPrintableAscii(const juce::String& text) {
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const auto c = p.getAndAdvance();
        if (c <= ' ' || c >= 0x7f)
            return false;
    }
    return true;
}

// Where the host of an http or https address ends, or -1 when it is no such
// address or names no host.
int endOfHost(const juce::String& text) {
    const auto lower = text.toLowerCase();
    const int hostStart = lower.startsWith("https://") ? 8 : lower.startsWith("http://") ? 7 : -1;
    if (hostStart < 0 || !hasOnlyPrintableAscii(text))
        return -1;
    int end = hostStart;
    while (end < text.length() && !juce::String("/?#").containsChar(text[end]))
        ++end;
    return end > hostStart ? end : -1;
}

} // namespace

bool isSwitchedOff(const juce::String& value) {
    const auto text = value.trim();
    // Any other text, the empty one of a missing key included, leaves the check on.
    return text == "0" || text.equalsIgnoreCase("false") || text.equalsIgnoreCase("off") || text.equalsIgnoreCase("no");
}

juce::PropertiesFile::Options settingsFileOptions() { return productSettingsOptions(kSettingsName); }

juce::String defaultAddress(const juce::String& runningVersion) {
    return juce::URL(kServiceAddress).withParameter(kVersionParameter, runningVersion).toString(true);
}

std::optional<juce::String> webAddress(const juce::String& text) {
    if (endOfHost(text) < 0)
        return std::nullopt;
    return text;
}

std::optional<juce::String> linkPrefix(const juce::String& text) {
    const int end = endOfHost(text);
    if (end < 0)
        return std::nullopt;
    return end == text.length() ? text + "/" : text;
}

Options standardOptions() {
    Options options;
    const auto noCheck = environment(kNoCheckVariable);
    // Even "false" turns the check off here. Further down enabled is only ever cleared, so a valid
    // address cannot undo this.
    options.enabled = noCheck.isEmpty() || noCheck == "0";
    options.runningVersion = kProgramVersion;

    // A mirror's address is taken as it is, parameters and all.
    const auto address = environment(kAddressVariable);
    if (address.isNotEmpty()) {
        if (const auto valid = webAddress(address))
            options.address = *valid;
        else
            options.enabled = false; // never fall back to another service than the one asked for
    } else {
        options.address = defaultAddress(options.runningVersion);
    }

    const auto prefix = environment(kLinkPrefixVariable);
    if (prefix.isNotEmpty()) {
        if (const auto valid = linkPrefix(prefix))
            options.trustedLinkPrefix = *valid;
        else
            options.enabled = false;
    }

    options.settingsFile = settingsFileOptions().getDefaultFile();
    options.openLink = openInDesktopBrowser;
    return options;
}

} // namespace halden::update
