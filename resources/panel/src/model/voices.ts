// The sixteen voices in lane order, with the words the panel shows and the
// family that gives each its colour.

export type Family = "body" | "skin" | "hand" | "metal";

export interface Voice {
  index: number;
  id: string; // parameter prefix: "bd"
  code: string; // "BD"
  name: string; // "Bass drum": accessible names are "Bass drum step 5"
  short: string; // what fits on a pad or a strip head
  family: Family;
  // The voice's own sound knobs besides tune and decay, by parameter suffix.
  extras: string[];
}

const TABLE: [string, string, string, Family, string[]][] = [
  ["bd", "Bass drum", "Kick", "body", ["attack", "tone"]],
  ["sd", "Snare drum", "Snare", "body", ["snappy"]],
  ["lt", "Low tom", "Lo Tom", "skin", []],
  ["mt", "Mid tom", "Mid Tom", "skin", []],
  ["ht", "Hi tom", "Hi Tom", "skin", []],
  ["lc", "Low conga", "Lo Conga", "skin", []],
  ["mc", "Mid conga", "Mid Conga", "skin", []],
  ["hc", "Hi conga", "Hi Conga", "skin", []],
  ["rs", "Rim shot", "Rim", "hand", []],
  ["cl", "Claves", "Claves", "hand", []],
  ["ma", "Maracas", "Maracas", "hand", ["attack"]],
  ["cp", "Hand clap", "Clap", "hand", []],
  ["cb", "Cowbell", "Cowbell", "metal", []],
  ["ch", "Closed hat", "Cl Hat", "metal", []],
  ["oh", "Open hat", "Op Hat", "metal", []],
  ["cy", "Cymbal", "Cymbal", "metal", []],
];

export const VOICES: Voice[] = TABLE.map(([id, name, short, family, extras], index) => ({
  index,
  id,
  code: id.toUpperCase(),
  name,
  short,
  family,
  extras,
}));

export const LANES = 16;
export const MAX_STEPS = 64;
export const FILL_STEPS = 16;
export const PAGE_STEPS = 16;

// Words for parameter suffixes, as a musician reads them on the panel.
export const SUFFIX_WORDS: Record<string, string> = {
  tune: "Tune",
  attack: "Attack",
  tone: "Tone",
  snappy: "Snappy",
  decay: "Decay",
  drive: "Drive",
  dist_type: "Distortion",
  level: "Level",
  rev: "Reverb send",
  dly: "Delay send",
  pan: "Pan",
};

// Step lengths by rate index.
export const RATES = ["1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"];
export const RATE_NAMES = ["quarter", "eighth", "eighth triplet", "sixteenth", "sixteenth triplet", "thirty-second"];

export const FILL_EVERY_BARS = [0, 2, 4, 8, 16];

// Choice lists as the program names them; the state's own lists replace
// them once it arrives.
export const DIST_TYPES = ["Diode", "Clip", "SAT", "BFZ", "PDIST", "Fold", "Crush"];
export const MASTER_DISTS = ["Off", ...DIST_TYPES];
export const CHOKES = ["Off", "CH>OH", "Mutual"];
export const DELAY_TIMES = ["1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/2T", "1/4.", "1/2", "1/2.", "1/64T", "1/64", "1/32T"];
export const FILL_EVERY = ["Off", "2 bars", "4 bars", "8 bars", "16 bars"];
