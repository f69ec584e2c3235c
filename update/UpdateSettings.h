#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Everything the update check needs to know about the service it asks: the
// address, the request's extra header line, which download links it trusts,
// the names inside its answer and in the settings file. Kept in this one
// place so that a mirror, or a test, changes them here or through the
// environment and nowhere else.
namespace halden::update {

// Asked with a GET request, the running version in the address.
inline constexpr char kServiceAddress[] = "https://haldenworks.com/korvo/update.json";
inline constexpr char kVersionParameter[] = "v";
inline constexpr char kRequestHeader[] = "X-Halden-Product: Korvo";
// Only links below this are ever shown or opened.
inline constexpr char kTrustedLinkPrefix[] = "https://haldenworks.com/";

// The answer: {"Korvo": {"version": "1.4.8", "link": "https://..."}}.
inline constexpr char kAnswerProduct[] = "Korvo";
inline constexpr char kAnswerVersion[] = "version";
inline constexpr char kAnswerLink[] = "link";

// Update.settings, beside the program's other settings files.
inline constexpr char kSettingsName[] = "Update";
inline constexpr char kLastCheckKey[] = "lastCheck";
inline constexpr char kVersionKey[] = "latestVersion";
inline constexpr char kLinkKey[] = "latestLink";
// "0", "false", "off" or "no" turns the check off for this user.
inline constexpr char kCheckSwitchKey[] = "checkForUpdates";

// Environment: any value but "" or "0" turns the check off; the other two
// replace the address and the trusted link prefix (http or https only).
inline constexpr char kNoCheckVariable[] = "KORVO_NO_UPDATE_CHECK";
inline constexpr char kAddressVariable[] = "KORVO_UPDATE_URL";
inline constexpr char kLinkPrefixVariable[] = "KORVO_UPDATE_LINK_PREFIX";

// How long a new checker waits before its one pass, and how long the
// connection may take.
inline constexpr int kStartDelayMs = 4000;
inline constexpr int kConnectionTimeoutMs = 6000;
inline constexpr int kMaxRedirects = 2;
inline constexpr int kMaxAnswerBytes = 65536;
// A day less one second: a check happens when more time than this has passed.
inline constexpr juce::int64 kSecondsBetweenChecks = 86399;

// One checker's settings. Tests make their own; the program's come from
// standardOptions().
struct Options {
    bool enabled = true;
    juce::String address;
    juce::String requestHeader = kRequestHeader;
    juce::String trustedLinkPrefix = kTrustedLinkPrefix;
    juce::File settingsFile;
    // The version the program runs as: only newer ones are announced.
    juce::String runningVersion;
    int startDelayMs = kStartDelayMs;
    int connectionTimeoutMs = kConnectionTimeoutMs;
    // Hands a trusted link to the desktop's browser.
    std::function<void(const juce::String& link)> openLink;
};

// Whether a switch's text in the settings file says off.
bool isSwitchedOff(const juce::String& value);

// The settings file's options, as the framework's properties files take them.
juce::PropertiesFile::Options settingsFileOptions();

// The address with the running version as its parameter.
juce::String defaultAddress(const juce::String& runningVersion);

// An address or link prefix from outside: http or https with a host, or
// nothing. A prefix that ends at the host gains its "/", so that it cannot
// be continued into another host's name.
std::optional<juce::String> webAddress(const juce::String& text);
std::optional<juce::String> linkPrefix(const juce::String& text);

// The program's options: the defaults above, the user's settings file, and
// the three environment variables.
Options standardOptions();

} // namespace halden::update
