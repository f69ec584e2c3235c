#pragma once

#include "ProductIdentity.h"

#include <juce_data_structures/juce_data_structures.h>

namespace halden {

// One of the program's own settings files: "<name>.settings" in the settings
// folder, as XML, written only when asked.
inline juce::PropertiesFile::Options productSettingsOptions(const juce::String& name) {
    juce::PropertiesFile::Options options;
    options.applicationName = name;
    options.folderName = kSettingsFolder;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

} // namespace halden
