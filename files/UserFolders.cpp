/*
 * Works out the product's folders for kits and documents and creates them when missing. The result
 * of creating a folder is not checked, so callers may get a path that does not exist.
 */
#include "UserFolders.h"

#include "ProductIdentity.h"

#include <cstdlib>

namespace halden {

namespace {

juce::File productFolderIn(const juce::File& base) {
    return base.getChildFile("Halden Works").getChildFile(kProductName);
}

} // namespace

juce::File kitsFolderFrom(const char* variable, const juce::File& appData) {
    // A null variable counts the same as an empty one. An absolute value is used as it stands,
    // since getChildFile returns absolute paths unchanged.
    const juce::String fromEnvironment = variable != nullptr ? juce::String::fromUTF8(variable) : juce::String();
    // A relative value is taken from the working folder, as a shell would.
    const auto folder = fromEnvironment.isNotEmpty()
                            ? juce::File::getCurrentWorkingDirectory().getChildFile(fromEnvironment)
                            : productFolderIn(appData).getChildFile("Kits");
    if (!folder.isDirectory())
        folder.createDirectory();
    return folder;
}

juce::File standardKitsFolder() {
    return kitsFolderFrom(std::getenv(kKitsFolderVariable),
                          juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory));
}

juce::File userDocumentsFolder() { return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory); }

// Takes the base folder as an argument, so callers can put the product folder somewhere other than
// the user's documents.
juce::File productDocumentsFolder(const juce::File& documents) {
    const auto folder = productFolderIn(documents);
    if (!folder.isDirectory())
        folder.createDirectory();
    return folder;
}

} // namespace halden
