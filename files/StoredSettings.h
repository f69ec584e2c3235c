#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace halden {

// Settings kept in one file in the framework's properties format. Every
// change is written at once, whole, through a hidden temporary file that is
// flushed and renamed over the old one: a full disk, a read-only folder or a
// process killed while saving leaves the last good version, and never a
// stray file beside it. A file that cannot be read counts as empty.
// Message thread only.
class StoredSettings final : public juce::PropertySet {
  public:
    explicit StoredSettings(juce::File file);

    const juce::File& file() const { return file_; }

    // True when the file holds every change made so far.
    bool isSaved() const { return saved_; }
    // Writes the settings when a change has not reached the file yet (an
    // earlier write failed). True when the file holds them.
    bool saveIfNeeded();

  private:
    void propertyChanged() override;

    juce::File file_;
    bool loading_ = false;
    bool saved_ = true;
};

// Writes a set of properties whole, in the framework's properties format,
// through a hidden temporary file renamed over the target. True when written.
bool writeSettingsFile(const juce::File& file, const juce::PropertySet& values);

} // namespace halden
