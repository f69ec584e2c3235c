/*
 * Gathers what the standalone program keeps between runs and writes it through the holder's
 * settings. A quit first takes the ordinary save path; only when that reports failure does it go
 * on to the messages and, if the session was to be kept, to a separate rescue file built from the
 * live processor.
 */
#include "AppState.h"

#include "FileNames.h"
#include "FileReplace.h"
#include "PanelSettings.h"
#include "StoredSettings.h"
#include "UserFolders.h"

#include <iostream>

namespace halden {

namespace {

// Writes the processor's state where the user can find it; returns the file,
// or no file when nothing could be written.
juce::File rescueSession(juce::AudioProcessor& processor) {
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    const auto name = "Korvo unsaved session " + juce::Time::getCurrentTime().formatted("%Y-%m-%d %H-%M-%S");
    for (const auto& folder :
         {productDocumentsFolder(userDocumentsFolder()), juce::File::getSpecialLocation(juce::File::tempDirectory)}) {
        // Picks a free name, so an earlier rescue file is not overwritten.
        const auto file = folder.getNonexistentChildFile(name, kStateExtension, false);
        // A folder that does not exist is not created; the loop moves on to the next one.
        if (folder.isDirectory() && replaceFileContent(file, state))
            return file;
    }
    return {};
}

} // namespace

bool saveAppState(juce::StandalonePluginHolder* holder, bool startLast) {
    // Nothing to save counts as success, so callers may pass a null holder.
    if (holder == nullptr || holder->settings == nullptr)
        return true;
    if (holder->processor != nullptr)
        if (auto* editor = holder->processor->getActiveEditor()) {
            const PanelSettings panelSettings(true);
            // Load, change, save: the other panel settings stay as they were.
            auto settings = panelSettings.load();
            settings.getDynamicObject()->setProperty("winW", editor->getWidth());
            settings.getDynamicObject()->setProperty("winH", editor->getHeight());
            panelSettings.save(settings);
        }
    if (startLast)
        holder->savePluginState();
    else
        holder->settings->removeValue("filterState");
    // Each change is written as it is made; a write that failed is tried again.
    if (auto* file = dynamic_cast<StoredSettings*>(holder->settings.get()))
        return file->saveIfNeeded();
    return true;
}

bool saveAppStateOnQuit(juce::StandalonePluginHolder* holder, bool startLast) {
    if (saveAppState(holder, startLast))
        return true;
    // A false result comes only from behind saveAppState's null checks, so holder and settings are
    // set here.
    const auto* stored = dynamic_cast<const StoredSettings*>(holder->settings.get());
    const auto settingsFile = stored != nullptr ? stored->file().getFullPathName() : juce::String("the settings file");
    if (!startLast) {
        std::cerr << "Korvo: can't save the settings in " << settingsFile << std::endl;
        return false;
    }
    std::cerr << "Korvo: can't save the session in " << settingsFile;
    if (const auto rescued = holder->processor != nullptr ? rescueSession(*holder->processor) : juce::File();
        rescued != juce::File())
        std::cerr << "; it is saved in " << rescued.getFullPathName() << " instead (Load state opens it)";
    else
        std::cerr << "; the session saved there before is kept";
    std::cerr << std::endl;
    // Still false after a successful rescue, because the settings file lacks the session.
    return false;
}

} // namespace halden
