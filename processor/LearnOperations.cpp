// The learned MIDI controls as the processor carries them out: on the audio
// thread as they come, and on the message thread where the host must hear of
// them or the pattern changes.
#include "KorvoProcessor.h"

#include "DrumEngine.h"
#include "ParameterGesture.h"
#include "ParameterTable.h"

#include <cmath>

namespace halden {

// Answers in the same whole steps that apply() receives. A held value goes before the pattern's,
// because the message thread may not have set the last move yet and the pattern would still show
// the older value.
int KorvoProcessor::LearnedSink::current(const korvo::LearnTarget& target) const {
    const auto& p = processor;
    if (target.action == korvo::LearnAction::parameter)
        return p.readers_->wholeValueOf(target.index);
    if (const auto held = p.learned_.heldKnob(target.action))
        return *held;
    const auto& pattern = p.audioPattern_;
    switch (target.action) {
    // Steps from the lowest setting: 120 BPM reads as 90, and learnedAction() adds the 30 back.
    // Swing works alike, 0.56 reading as 6.
    case korvo::LearnAction::tempo: return static_cast<int>(std::lround(pattern.bpm)) - 30;
    case korvo::LearnAction::swing: return static_cast<int>(std::lround(pattern.swing * 100.0)) - 50;
    case korvo::LearnAction::accent: return static_cast<int>(std::lround(pattern.accentAmount * 100.0));
    default: return 0;
    }
}

void KorvoProcessor::LearnedSink::apply(const korvo::LearnEffect& effect) {
    auto& p = processor;
    switch (effect.action) {
    case korvo::LearnAction::parameter:
        // The argument is evaluated first, so the value is held and its number known before the
        // message thread can see the change. That number later lets delivered() say which move has
        // reached the host.
        p.learned_.tellParameter(effect.index, effect.value,
                                 p.readers_->hold(*p.engine_, effect.index, static_cast<float>(effect.value)));
        return;
    case korvo::LearnAction::tempo:
    case korvo::LearnAction::swing:
    case korvo::LearnAction::accent: p.learned_.holdKnob(effect.action, effect.value); return;
    case korvo::LearnAction::pad:
        // As a note of the pad's voice would play.
        if (!((p.muteMask_ >> effect.index) & 1u)) {
            p.engine_->trigger(effect.index, effect.value, 1.0f);
            // Bits are added, so hits of other voices still waiting in the mask are kept; voice 3
            // sets the value 8.
            p.hitMask_.fetch_or(1u << effect.index);
        }
        return;
    case korvo::LearnAction::pattern:
        // Asked for at once, as a note of the chosen octave asks; the editor
        // follows from the message thread.
        p.patternPlayer_.choose(effect.index);
        p.learned_.queueAction(effect.action, effect.index);
        return;
    // Buttons that edit the pattern or the transport wait in the ring until drain() hands them to
    // learnedAction().
    default: p.learned_.queueAction(effect.action, effect.index); return;
    }
}

void KorvoProcessor::LearnedHandler::learnedParameter(int row, int value, uint32_t hold) {
    const auto id = korvo::kParameters[static_cast<size_t>(row)].id;
    if (auto* parameter = processor.state_.getParameter(juce::String(id.data(), id.size())))
        setPlainValueInGesture(*parameter, static_cast<float>(value));
    // Must come after the gesture. Once the hold counts as delivered, the readers go back to the
    // parameter's own value, which would still be the old one if this ran first. It also runs when
    // the parameter was not found, so the hold does not stay for good.
    processor.readers_->delivered(row, hold);
}

void KorvoProcessor::LearnedHandler::learnedAction(korvo::LearnAction action, int index, double value) {
    auto& p = processor;
    switch (action) {
    case korvo::LearnAction::play:
        if (p.sequencer_.runningFlag())
            p.stop();
        else
            p.play();
        break;
    case korvo::LearnAction::stop: p.stop(); break;
    case korvo::LearnAction::fill: p.pressFill(); break;
    case korvo::LearnAction::tap: p.setBpm(value); break;
    // The mask keeps the shift within 0 to 15, and the exclusive or flips that one voice: solos 5
    // with index 2 become 1.
    case korvo::LearnAction::solo: p.setSolos(p.copyPattern().solos ^ (1 << (index & 15))); break;
    // Presses are only counted here, so a previous and a next that come together cancel out.
    case korvo::LearnAction::kitPrevious: p.learnedKitSteps_.fetch_sub(1); break;
    case korvo::LearnAction::kitNext: p.learnedKitSteps_.fetch_add(1); break;
    case korvo::LearnAction::tempo: p.setBpm(30.0 + value); break;
    case korvo::LearnAction::swing: p.setSwing(0.5 + value / 100.0); break;
    case korvo::LearnAction::accent: p.setAccentAmount(value / 100.0); break;
    case korvo::LearnAction::pattern: p.selectPattern(index); break;
    // Parameters arrive through learnedParameter() and pads are struck in apply(), so neither has
    // work left here.
    case korvo::LearnAction::parameter:
    case korvo::LearnAction::pad: break;
    }
}

bool KorvoProcessor::applyLearnedControls() {
    LearnedHandler handler(*this);
    return learned_.drain(handler);
}

// These taps are kept apart from those of a learned tap button, which the audio thread times
// itself. A tap that yields no tempo leaves the pattern as it is.
void KorvoProcessor::tapTempo(double seconds) {
    if (const auto tempo = panelTaps_.tap(seconds))
        setBpm(*tempo);
}

} // namespace halden
