// The one entry point the plug-in wrappers and the standalone holder call.
#include "KorvoProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new KorvoProcessor(); }
