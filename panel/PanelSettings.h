#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace halden {

// The panel's own preferences in one small per-user file, shared by the
// plug-in and the standalone application: the interface and skin, whether
// the application starts with the last state, its last editor size, and any
// further keys the panel keeps. The file is opened afresh for every read and
// write. Message thread only.
class PanelSettings {
  public:
    // standalone: the interface choice is kept under "iface" for the
    // application and under "pluginIface" for the plug-in.
    explicit PanelSettings(bool standalone, juce::File file = defaultFile());

    // ~/.config/Halden Works/Korvo/UI.settings
    static juce::File defaultFile();
    // The MIDI learn mapping for new sessions, beside the settings file.
    juce::File mappingFile() const;

    // The settings object; an empty one when the file, its "ui" key or a
    // JSON object in it is missing.
    juce::var load() const;
    // Writes the object when that changes the file, through a hidden
    // temporary file flushed and renamed over the old one: a failed or
    // interrupted save leaves the old settings whole. True when the file
    // holds the object.
    bool save(const juce::var& settings) const;

    // The settings with "iface" valid for this wrapper, "skin" valid and no
    // "pluginIface"; every other key as stored. Not written back.
    juce::var makeUiObject() const;
    // "startLast" when it is a boolean, otherwise true.
    bool readStartLast() const;

    // The "ui:" action: merges the members of a JSON object into the file.
    // Returns "startLast" before and after, or nothing when the text is not
    // a JSON object (nothing is then written) or the file cannot be written.
    struct StartLastChange {
        bool before;
        bool after;
    };
    std::optional<StartLastChange> apply(const juce::String& json) const;

  private:
    bool standalone_;
    juce::File file_;
};

} // namespace halden
