#pragma once

namespace korvo {

// What the engine frame hands a voice model when it triggers it. Each model
// reads the fields its voice has: converted values are the engine's mapped
// parameter values, raw values are the 0..127 settings divided by 127.
struct TriggerInputs {
    float tune = 0.0f;      // converted "%s_tune"
    float decay = 0.0f;     // converted "%s_decay"
    double decayRaw = 0.0;  // raw "%s_decay" / 127
    double attackRaw = 0.0; // raw "bd_attack" or "ma_attack" / 127
    double toneRaw = 0.0;   // raw "bd_tone" / 127
    double snappyRaw = 0.0; // raw "sd_snappy" / 127
    float drive = 4.0f;     // velocity drive, 4..14
};

} // namespace korvo
