#pragma once

#include "ProductIdentity.h"

#include <juce_core/juce_core.h>

namespace halden {

// The environment variable that moves the kit folder anywhere.
inline constexpr char kKitsFolderVariable[] = "HALDEN_KITS_FOLDER";

// The kit folder: the variable's value when it is set and not empty,
// otherwise appData / "Halden Works" / "Korvo" / "Kits". Created when missing;
// a failure shows later as a failed read or write.
juce::File kitsFolderFrom(const char* variable, const juce::File& appData);

// kitsFolderFrom the environment and the user's application data folder.
juce::File standardKitsFolder();

// The user's documents folder, as the framework finds it.
juce::File userDocumentsFolder();

// documents / "Halden Works" / "Korvo", created when missing: where the file
// dialogs start when they have nothing better.
juce::File productDocumentsFolder(const juce::File& documents);

} // namespace halden
