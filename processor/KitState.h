#pragma once

#include "KitHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace halden {

enum class KitSource { factory, user, custom };

juce::String kitSourceText(KitSource source);

// Which kit the current sound came from, and the values it had then. Saved
// with the processor's state. Every access to the identity takes the lock,
// which is never held while parameters change.
class KitState {
  public:
    explicit KitState(KitHost& host);

    juce::String displayName() const;
    KitSource source() const;
    // True when any kit parameter differs from the reference values by more
    // than 0.01, or when there are no reference values.
    bool isEdited() const;

    // Records the identity; with push, first sets every kit parameter that
    // differs from its value (each inside a change gesture).
    void applyKit(KitSource source, const juce::String& name, const std::vector<float>& values, bool push);
    void setCustom();
    void resetToFirstFactoryKit();

    // The current plain value of every kit parameter, in kit order.
    std::vector<float> currentValues() const;

    // The identity as state attributes: "kitSource", "kitName", "kitEdited", "kitRef".
    void writeAttributes(juce::XmlElement& state) const;
    // Restores the identity from a state element whose parameters are already loaded.
    void restore(const juce::XmlElement& state);

    // {"name", "src", "edited"}: what the panel shows of the kit.
    juce::DynamicObject::Ptr statusObject() const;

  private:
    std::vector<float> referenceFromText(const juce::String& text) const;

    KitHost& host_;
    mutable juce::CriticalSection lock_;
    KitSource source_ = KitSource::custom;
    juce::String name_;
    std::vector<float> reference_;
    mutable std::vector<juce::RangedAudioParameter*> handles_;
    mutable bool handlesResolved_ = false;
};

} // namespace halden
