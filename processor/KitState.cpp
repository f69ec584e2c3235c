/*
 * Remembers which kit the sound came from and tells whether it has changed since, by comparing the
 * live plain values with a stored reference list. Applying, restoring or resetting replaces
 * source, name and reference together under one lock, which the readers take too. writeAttributes
 * turns the three into text, and restore reads them back, falling back to the custom state when it
 * cannot identify the kit. A state without an identity is matched against the live values, so the
 * parameters have to be loaded first.
 */
#include "KitState.h"

#include "FactoryKits.h"
#include "KitName.h"
#include "KitParameters.h"
#include "NumberText.h"
#include "ParameterGesture.h"
#include "ParameterLookup.h"

#include <cmath>

namespace halden {

namespace {

// Plain values are derived from the normalised 0 to 1 form and can come back slightly off: against
// a reference of 64, 64.005 still counts as equal and 64.02 does not.
constexpr float kTolerance = 0.01f;

float plainValue(const juce::RangedAudioParameter& p) { return p.convertFrom0to1(p.getValue()); }

} // namespace

juce::String kitSourceText(KitSource source) {
    switch (source) {
    case KitSource::factory: return "factory";
    case KitSource::user: return "user";
    case KitSource::custom: break;
    }
    return "custom";
}

KitState::KitState(KitHost& host) : host_(host) {}

juce::String KitState::displayName() const {
    const juce::ScopedLock sl(lock_);
    return source_ != KitSource::custom && name_.isNotEmpty() ? name_ : juce::String("Custom");
}

KitSource KitState::source() const {
    const juce::ScopedLock sl(lock_);
    return source_;
}

bool KitState::isEdited() const {
    const juce::ScopedLock sl(lock_);
    if (reference_.empty())
        return true;
    // The lookup waits for the first call that has a reference, and later calls reuse the
    // pointers. The lock covers it, so two callers cannot both fill the list.
    if (!handlesResolved_) {
        for (const auto& id : host_.kitParameterIds())
            handles_.push_back(findParameter(host_.processor(), id));
        handlesResolved_ = true;
    }
    // The lists are compared by position, so a different length already counts as an edit.
    if (handles_.size() != reference_.size())
        return true;
    for (size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i] == nullptr || std::abs(plainValue(*handles_[i]) - reference_[i]) > kTolerance)
            return true;
    return false;
}

std::vector<float> KitState::currentValues() const {
    std::vector<float> values;
    for (const auto& id : host_.kitParameterIds()) {
        auto* p = findParameter(host_.processor(), id);
        values.push_back(p != nullptr ? plainValue(*p) : 0.0f);
    }
    return values;
}

void KitState::applyKit(KitSource source, const juce::String& name, const std::vector<float>& values, bool push) {
    if (push) {
        const auto ids = host_.kitParameterIds();
        // Values and IDs pair up by position and the shorter list ends the loop. A parameter
        // already within the tolerance gets no gesture.
        for (size_t i = 0; i < values.size() && i < static_cast<size_t>(ids.size()); ++i) {
            auto* p = findParameter(host_.processor(), ids[static_cast<int>(i)]);
            if (p != nullptr && std::abs(plainValue(*p) - values[i]) > kTolerance)
                setPlainValueInGesture(*p, values[i]);
        }
    }
    const juce::ScopedLock sl(lock_);
    source_ = source;
    name_ = name;
    reference_ = values;
}

void KitState::setCustom() {
    const juce::ScopedLock sl(lock_);
    source_ = KitSource::custom;
    name_.clear();
    reference_.clear();
}

// Records the identity without moving any parameter. With no factory kits the name is "Custom" and
// index 0 yields the defaults.
void KitState::resetToFirstFactoryKit() {
    const auto& kits = host_.factoryKits();
    const juce::String name = kits.empty() ? juce::String("Custom") : kits.front().name;
    auto values = factoryKitValues(host_, 0);
    const juce::ScopedLock sl(lock_);
    source_ = KitSource::factory;
    name_ = name;
    reference_ = std::move(values);
}

void KitState::writeAttributes(juce::XmlElement& state) const {
    const bool edited = isEdited();
    const juce::ScopedLock sl(lock_);
    state.setAttribute("kitSource", kitSourceText(source_));
    state.setAttribute("kitName", source_ == KitSource::custom ? juce::String() : name_);
    state.setAttribute("kitEdited", edited ? "1" : "0");
    juce::StringArray numbers;
    for (float v : reference_)
        numbers.add(kitNumberText(v));
    state.setAttribute("kitRef", numbers.joinIntoString(","));
}

// The reference values of a "kitRef" text: the defaults with the listed
// numbers in front; nothing when a piece is not a plain decimal number or
// there are more pieces than kit parameters.
std::vector<float> KitState::referenceFromText(const juce::String& text) const {
    juce::StringArray pieces;
    pieces.addTokens(text, ",", "");
    const KitParameters parameters(host_);
    if (pieces.isEmpty() || pieces.size() > parameters.size())
        return {};
    // Starting from the defaults keeps the list at full length, as isEdited needs: with defaults
    // 10, 20, 30 the text "64,5" gives 64, 5, 30.
    auto values = parameters.defaults();
    for (int i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        // containsOnly accepts an empty string, so a gap as in "64,,5" needs its own test.
        if (piece.isEmpty() || !piece.containsOnly("0123456789.-"))
            return {};
        const double v = readNumber(piece);
        if (!std::isfinite(v))
            return {};
        values[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    return values;
}

void KitState::restore(const juce::XmlElement& state) {
    if (!state.hasAttribute("kitSource")) {
        // Without a saved source, the loaded values are compared exactly, with no tolerance,
        // against each factory kit in library order, and the first match gives the name. No match
        // means custom.
        const auto current = currentValues();
        const auto& kits = host_.factoryKits();
        for (size_t i = 0; i < kits.size(); ++i) {
            if (factoryKitValues(host_, static_cast<int>(i)) == current) {
                applyKit(KitSource::factory, kits[i].name, current, false);
                return;
            }
        }
        setCustom();
        return;
    }
    const auto source = state.getStringAttribute("kitSource");
    const auto name = state.getStringAttribute("kitName");
    // An empty reference is handled by source: a factory kit has its values built again from the
    // library, while a user kit keeps the empty list and therefore reports as edited.
    const auto reference = referenceFromText(state.getStringAttribute("kitRef"));
    if (source == "factory") {
        const auto& kits = host_.factoryKits();
        for (size_t i = 0; i < kits.size(); ++i) {
            if (kits[i].name == name) {
                applyKit(KitSource::factory, name,
                         reference.empty() ? factoryKitValues(host_, static_cast<int>(i)) : reference, false);
                return;
            }
        }
    } else if (source == "user") {
        if (const auto n = sanitiseKitName(name); n.isNotEmpty()) {
            applyKit(KitSource::user, n, reference, false);
            return;
        }
    }
    setCustom();
}

juce::DynamicObject::Ptr KitState::statusObject() const {
    juce::DynamicObject::Ptr status = new juce::DynamicObject();
    status->setProperty("name", displayName());
    status->setProperty("src", kitSourceText(source()));
    status->setProperty("edited", isEdited());
    return status;
}

} // namespace halden
