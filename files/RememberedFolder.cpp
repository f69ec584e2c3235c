/*
 * Keeps one folder path in a settings file. The file is opened afresh on each read and write, so
 * the object itself holds no copy of the remembered path, and a path that no longer leads to a
 * folder gives way to the product's documents folder.
 */
#include "RememberedFolder.h"

#include "SettingsFileOptions.h"
#include "UserFolders.h"

namespace halden {

namespace {

constexpr char kFolderKey[] = "folder";

} // namespace

juce::PropertiesFile::Options RememberedFolder::settingsOptions() { return productSettingsOptions("Files"); }

RememberedFolder::RememberedFolder() : RememberedFolder(settingsOptions().getDefaultFile(), userDocumentsFolder()) {}

RememberedFolder::RememberedFolder(juce::File settingsFile, juce::File documents)
    : settingsFile_(std::move(settingsFile)), documents_(std::move(documents)) {}

juce::File RememberedFolder::folder() const {
    // A default-constructed File stands for having no settings file.
    if (settingsFile_ == juce::File())
        return productDocumentsFolder(documents_);
    const juce::PropertiesFile settings(settingsFile_, settingsOptions());
    const auto path = settings.getValue(kFolderKey);
    // The path is tested as absolute first, because JUCE expects a File to be built from an
    // absolute path.
    if (path.isNotEmpty() && juce::File::isAbsolutePath(path) && juce::File(path).isDirectory())
        return juce::File(path);
    return productDocumentsFolder(documents_);
}

void RememberedFolder::remember(const juce::File& folder) {
    if (settingsFile_ == juce::File())
        return;
    settingsFile_.getParentDirectory().createDirectory();
    juce::PropertiesFile settings(settingsFile_, settingsOptions());
    settings.setValue(kFolderKey, folder.getFullPathName());
    settings.saveIfNeeded();
}

} // namespace halden
