#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace halden {

// The folder of the last file saved or opened through the file action
// runner's dialogs, kept under the key "folder" of the settings file
// Files.settings, so the next dialog of any action starts there.
class RememberedFolder {
  public:
    // Files.settings where the framework keeps the program's settings files.
    static juce::PropertiesFile::Options settingsOptions();

    // The standard settings file and the user's documents folder.
    RememberedFolder();
    // With no settings file nothing is remembered (dialogs that have no
    // folders of their own).
    RememberedFolder(juce::File settingsFile, juce::File documents);

    // The remembered folder while it exists; otherwise documents / "Halden
    // Works" / "Korvo", created when missing.
    juce::File folder() const;
    // Writes the settings file when the folder differs from the one kept.
    void remember(const juce::File& folder);

  private:
    juce::File settingsFile_;
    juce::File documents_;
};

} // namespace halden
