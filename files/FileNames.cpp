/*
 * Joins the product name, a kind or voice name and a fixed extension into suggested file names;
 * the voice name goes in as given.
 */
#include "FileNames.h"

#include "FileHeader.h"
#include "ProductIdentity.h"

namespace halden {

juce::String defaultPresetFileName() { return juce::String(kProductName) + " " + kPresetKind + kPresetExtension; }

juce::String defaultStateFileName() { return juce::String(kProductName) + " state" + kStateExtension; }

juce::String defaultSoundFileName(const juce::String& voiceName) {
    return juce::String(kProductName) + " " + voiceName + kSoundExtension;
}

} // namespace halden
