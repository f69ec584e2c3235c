#pragma once

namespace korvo {

// The two note maps: "Rack 36" (voice v is note 36 + v) and "GM".
// -1 stands for no note or no voice.
int voiceToNote(int voice, bool gm);
int noteToVoice(int note, bool gm);

} // namespace korvo
