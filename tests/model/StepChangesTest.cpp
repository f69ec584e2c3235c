// Step changes: an editor's touched steps land on the lane as it is, and the
// store's revision moves with every change an editor would show.
#include "StepChanges.h"
#include "PatternStore.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvo {
namespace {

// A lane already edited elsewhere: steps 0, 4, 8 and 12 on, 4 accented,
// velocity 90 on step 8, fill step 1 accented with velocity 70.
Pattern editedElsewhere() {
    Pattern p;
    // Bit n of a mask stands for step n, counted from 0.
    p.lane[0] = 0x1111;
    p.accent[0] = 0x10;
    p.vel[0][8] = 90;
    p.fill[0] = 0x2;
    p.fillacc[0] = 0x2;
    p.fillvel[0][1] = 70;
    return p;
}

// Each case makes the same edit twice, once through StepChanges and once by hand on the pattern,
// and expects equal content.
TEST(StepChanges, OnlyTouchedPartsLandOnTheLaneAsItIs) {
    struct Case {
        const char* what;
        std::function<void(StepChanges&)> change;
        std::function<void(Pattern&)> expected; // applied to editedElsewhere()
    };
    const Case cases[] = {
        {"a step turned on beside the steps made elsewhere",
         [](StepChanges& c) {
             c.steps = 0x2;
             c.velocities[1] = 100;
             // The touched mask selects which steps are taken from the changes. Here only bit 1
             // is, so the lane goes from 0x1111 to 0x1113 although steps holds just 0x2.
             c.touched = 0x2;
         },
         [](Pattern& p) {
             p.lane[0] |= 0x2;
             p.vel[0][1] = 100;
         }},
        {"a step turned off takes its accent; the untouched accent stays", [](StepChanges& c) { c.touched = 0x10; },
         [](Pattern& p) {
             // Step 4 is touched while steps is 0, which turns it off: 0x1111 becomes 0x1101.
             p.lane[0] &= ~uint64_t{0x10};
             p.accent[0] = 0;
         }},
        {"a step of the high half, accented",
         [](StepChanges& c) {
             // The 64-bit type is needed before the shift, since a 32-bit value cannot be shifted
             // by 40.
             c.steps = c.accents = uint64_t{1} << 40;
             c.velocities[40] = 64;
             c.touched = uint64_t{1} << 40;
         },
         [](Pattern& p) {
             p.lane[0] |= uint64_t{1} << 40;
             p.accent[0] |= uint64_t{1} << 40;
             p.vel[0][40] = 64;
         }},
        {"a fill step beside the fill made elsewhere",
         [](StepChanges& c) {
             c.fillSteps = 0x8;
             c.fillVelocities[3] = 50;
             // Fill steps have a touched mask of their own. Fill 0x2 becomes 0xA, and the accent
             // on fill step 1 stays.
             c.touchedFill = 0x8;
         },
         [](Pattern& p) {
             p.fill[0] |= 0x8;
             p.fillvel[0][3] = 50;
         }},
        {"length and rate only where touched",
         [](StepChanges& c) {
             c.length = 12;
             // Rate is set but not marked as touched, so the expected pattern keeps its old rate.
             c.rate = 5;
             c.touchedLength = true;
         },
         [](Pattern& p) { p.length[0] = 12; }},
        {"nothing touched changes nothing", [](StepChanges& c) { c.steps = ~uint64_t{0}; }, [](Pattern&) {}},
    };
    for (const auto& c : cases) {
        StepChanges changes; // from a page whose copy of the lane is still empty
        // These velocities cover the untouched steps too, so copying more than the touched ones
        // could overwrite the 90 on step 8.
        changes.velocities.fill(kDefaultVelocity);
        changes.fillVelocities.fill(kDefaultVelocity);
        c.change(changes);
        // A fresh pattern for each case, because applyStepChanges edits it in place.
        Pattern got = editedElsewhere();
        applyStepChanges(got, changes);
        // Both sides are clamped, so a difference that the clamp alone makes is not reported as a
        // failure.
        clampPattern(got);
        Pattern want = editedElsewhere();
        c.expected(want);
        clampPattern(want);
        EXPECT_TRUE(sameEditedContent(got, want)) << c.what;
    }
}

TEST(StepChanges, TheStoreRevisionMovesOnlyWithWhatAnEditorShows) {
    struct Case {
        const char* what;
        std::function<void(Pattern&)> edit;
        bool moves;
    };
    // An edit that leaves the shown content as it was must not move the revision. Transport, fill
    // presses and tempo do change the pattern, yet do not count as such content. The last case
    // ends unchanged because lane 6 has no steps, so its accent is cleared before it can count.
    const Case cases[] = {
        {"a step", [](Pattern& p) { p.lane[3] |= 1; }, true},
        {"a velocity", [](Pattern& p) { p.vel[3][5] = 12; }, true},
        {"a fill velocity", [](Pattern& p) { p.fillvel[15][15] = 12; }, true},
        {"a length", [](Pattern& p) { p.length[2] = 7; }, true},
        {"solos", [](Pattern& p) { p.solos = 4; }, true},
        {"swing", [](Pattern& p) { p.swing = 0.6; }, true},
        {"the accent amount", [](Pattern& p) { p.accentAmount = 0.9; }, true},
        {"the sequencer off", [](Pattern& p) { p.enabled = false; }, true},
        {"the transport", [](Pattern& p) { p.started = true, ++p.generation; }, false},
        {"a fill press", [](Pattern& p) { ++p.fillPresses; }, false},
        {"the tempo", [](Pattern& p) { p.bpm = 140; }, false},
        {"the same steps again", [](Pattern& p) { p.lane[0] = p.lane[0]; }, false},
        {"an accent without its step, cleared by the clamp", [](Pattern& p) { p.accent[6] = 1; }, false},
    };
    for (const auto& c : cases) {
        // A new store for each case, so that no earlier edit affects the comparison.
        PatternStore store;
        const auto before = store.revision();
        store.edit(c.edit);
        // Checks only whether the revision differs, not by how much.
        EXPECT_EQ(store.revision() != before, c.moves) << c.what;
    }
}

} // namespace
} // namespace korvo
