/*
 * Checks the conversions between MIDI notes and voice numbers in both directions, for the GM map
 * and for Rack 36.
 */
#include "MidiNoteMap.h"
#include "Voices.h"

#include <gtest/gtest.h>

namespace korvo {
namespace {

TEST(NoteMap, BothMapsBothWays) {
    struct Case {
        int note;
        bool gm;
        int voice;
    };
    // Without gm, notes 36 and 51 give voices 0 and 15, and the notes just outside give -1.
    const Case toVoice[] = {{36, false, 0}, {51, false, 15}, {35, false, -1}, {52, false, -1}, {35, true, 0},
                            {36, true, 0},  {44, true, 13},  {42, true, 13},  {49, true, 15},  {51, true, 15},
                            {57, true, 15}, {59, true, 15},  {52, true, -1},  {75, true, 9},   {76, true, -1},
                            {34, true, -1}, {70, true, 10},  {62, true, 6}};
    for (const auto& c : toVoice)
        EXPECT_EQ(noteToVoice(c.note, c.gm), c.voice) << c.note << (c.gm ? " GM" : " Rack 36");
    EXPECT_EQ(voiceToNote(10, true), 54);
    EXPECT_EQ(voiceToNote(10, false), 46);
    EXPECT_EQ(voiceToNote(16, true), -1);
    // Only voice to note and back is exact: in GM, 35 and 36 share voice 0.
    for (int v = 0; v < kNumVoices; ++v)
        for (bool gm : {false, true})
            EXPECT_EQ(noteToVoice(voiceToNote(v, gm), gm), v) << v;
}

} // namespace
} // namespace korvo
