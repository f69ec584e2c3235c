#pragma once

#include "FileTestSupport.h"
#include "LoopbackHttpServer.h"
#include "UpdateChecker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace halden::test {

inline constexpr char kTrustedPrefix[] = "https://haldenworks.com/";
inline constexpr char kDownloadLink[] = "https://haldenworks.com/korvo/download/1.4.8";

// Requests to the loopback services go straight there, whatever proxy the
// machine has set.
inline void bypassProxiesForLoopback() {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

// Polls until done() holds or the time is up; returns done().
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep(5);
    return done();
}

// The links a checker handed to the browser.
struct OpenedLinks {
    std::mutex mutex;
    std::vector<juce::String> links;

    std::function<void(const juce::String&)> opener() {
        return [this](const juce::String& link) {
            const std::lock_guard<std::mutex> hold(mutex);
            links.push_back(link);
        };
    }
    std::vector<juce::String> taken() {
        const std::lock_guard<std::mutex> hold(mutex);
        return links;
    }
};

// A checker's options for a test: the service at address, its settings file
// in the test's folder, a short wait and timeout, running as "1.4.7".
inline halden::update::Options testOptions(const juce::String& address, const juce::File& settingsFile,
                                           OpenedLinks& opened) {
    halden::update::Options options;
    options.address = address;
    options.settingsFile = settingsFile;
    options.runningVersion = "1.4.7";
    options.startDelayMs = 20;
    options.connectionTimeoutMs = 1000;
    options.openLink = opened.opener();
    return options;
}

// The service's answer with these two texts.
inline std::string answerJson(const juce::String& version, const juce::String& link) {
    auto* product = new juce::DynamicObject;
    product->setProperty(halden::update::kAnswerVersion, version);
    product->setProperty(halden::update::kAnswerLink, link);
    auto* answer = new juce::DynamicObject;
    answer->setProperty(halden::update::kAnswerProduct, juce::var(product));
    return juce::JSON::toString(juce::var(answer), true).toStdString();
}

// Update.settings as a test reads and prepares it.
struct StoredUpdate {
    juce::String lastCheck, version, link, checkSwitch;
};

inline StoredUpdate readStored(const juce::File& file) {
    const juce::PropertiesFile settings(file, halden::update::settingsFileOptions());
    return {settings.getValue(halden::update::kLastCheckKey), settings.getValue(halden::update::kVersionKey),
            settings.getValue(halden::update::kLinkKey), settings.getValue(halden::update::kCheckSwitchKey)};
}

inline void writeStored(const juce::File& file, const StoredUpdate& stored) {
    juce::PropertiesFile settings(file, halden::update::settingsFileOptions());
    const std::pair<const char*, juce::String> values[] = {{halden::update::kLastCheckKey, stored.lastCheck},
                                                           {halden::update::kVersionKey, stored.version},
                                                           {halden::update::kLinkKey, stored.link},
                                                           {halden::update::kCheckSwitchKey, stored.checkSwitch}};
    for (const auto& [key, value] : values)
        if (value.isNotEmpty())
            settings.setValue(key, value);
    ASSERT_TRUE(settings.saveIfNeeded());
}

inline juce::int64 nowSeconds() { return juce::Time::currentTimeMillis() / 1000; }

} // namespace halden::test
