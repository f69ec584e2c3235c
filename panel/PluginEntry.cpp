// The one entry point the plug-in wrappers and the standalone holder call.
#include "HostedProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new halden::HostedProcessor(); }
