/*
 * Converts between voices and MIDI notes, either by a fixed offset from 36 or through a pair of GM
 * tables, with -1 for input outside the range.
 */
#include "MidiNoteMap.h"

#include "Voices.h"

#include <array>
#include <cstddef>

namespace korvo {

namespace {

// In voice order. Each note here leads back to its own voice through kGmVoiceOfNote, so a change
// to one table needs a matching change in the other.
constexpr std::array<int, kNumVoices> kGmNoteOfVoice = {36, 38, 41, 43, 45, 47, 48, 50, 37, 40, 54, 39, 56, 42, 46, 49};

// Notes 35..75 to voices; -1 where a note plays nothing.
constexpr std::array<int, 41> kGmVoiceOfNote = {0,  0,  8,  1,  11, 9,  2,  13, 3,  13, // 35..44
                                                4,  14, 5,  6,  15, 7,  15, -1, -1, 10, // 45..54
                                                -1, 12, 15, -1, 15, -1, -1, 6,  7,  5,  // 55..64
                                                -1, -1, -1, -1, -1, 10, -1, -1, -1, -1, // 65..74
                                                9};                                     // 75

} // namespace

int voiceToNote(int voice, bool gm) {
    if (voice < 0 || voice >= kNumVoices)
        return -1;
    return gm ? kGmNoteOfVoice[static_cast<size_t>(voice)] : 36 + voice;
}

int noteToVoice(int note, bool gm) {
    // Index 0 is note 35. Several notes can share a voice: 35 and 36 both give voice 0, which
    // itself sends 36.
    if (gm)
        return note >= 35 && note <= 75 ? kGmVoiceOfNote[static_cast<size_t>(note - 35)] : -1;
    return note - 36 >= 0 && note - 36 < kNumVoices ? note - 36 : -1;
}

} // namespace korvo
