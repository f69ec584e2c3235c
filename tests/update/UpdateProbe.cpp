// One update check from the command line, for tests that must run it in a
// process of its own: korvo_update_probe ADDRESS SETTINGS_FILE LINK_PREFIX.
// Prints "notice: VERSION LINK" (both empty when there is none).
#include "UpdateChecker.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: korvo_update_probe ADDRESS SETTINGS_FILE LINK_PREFIX\n";
        return 2;
    }
    halden::update::Options options;
    options.address = juce::String::fromUTF8(argv[1]);
    options.settingsFile = juce::File(juce::String::fromUTF8(argv[2]));
    options.trustedLinkPrefix = juce::String::fromUTF8(argv[3]);
    options.runningVersion = "1.4.7";
    options.startDelayMs = 0;
    options.connectionTimeoutMs = 3000;

    halden::UpdateChecker checker(options);
    for (int waited = 0; !checker.hasFinished() && waited < 20000; waited += 10)
        juce::Thread::sleep(10);
    if (!checker.hasFinished()) {
        std::cerr << "the check did not end\n";
        return 1;
    }
    const auto [version, link] = checker.latest();
    std::cout << "notice: " << version << " " << link << std::endl;
    return 0;
}
