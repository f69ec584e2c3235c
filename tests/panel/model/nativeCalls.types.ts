// Compile-time tests of the native call declarations, checked by tsc when
// the model tests are built: the agreement check between the declared calls
// and the table of fewest arguments, and the calls the bridge accepts. A
// case that stops failing to compile fails the build: its expect-error
// comment is then unused.

import type { callNative } from "../../../resources/panel/src/bridge";
import type { BankState, Disagreements, FewestArguments, LaneArguments, NativeCalls, nativeFunctionArity, PanelState, PatternCopy, PatternState, SongState } from "../../../resources/panel/src/nativeCalls";

type Expect<T extends true> = T;
type Equal<A, B> = (<T>() => T extends A ? 1 : 2) extends <T>() => T extends B ? 1 : 2 ? true : false;

export type FewestArgumentsCases = [
  Expect<Equal<FewestArguments<[]>, 0>>,
  Expect<Equal<FewestArguments<[text?: string]>, 0>>,
  Expect<Equal<FewestArguments<[id: string, value: number]>, 2>>,
  Expect<Equal<FewestArguments<[id: string, value?: number, more?: boolean]>, 1>>,
  Expect<Equal<FewestArguments<[] | [command: "load", source: string, name: string]>, 0>>,
  Expect<Equal<FewestArguments<[request: number] | [request: number, name: string, data: string, last: boolean]>, 1>>,
  Expect<Equal<FewestArguments<LaneArguments>, 5>>,
];

export type DisagreementCases = [
  // Agreeing.
  Expect<Equal<Disagreements<{ a: { args: [x: number] }; b: { args: [] } }, { a: 1; b: 0 }>, never>>,
  // An argument optional that the table says is needed, or the reverse.
  Expect<Equal<Disagreements<{ a: { args: [x?: number] }; b: { args: [] } }, { a: 1; b: 0 }>, "a">>,
  Expect<Equal<Disagreements<{ a: { args: [x: number, y: number] } }, { a: 1 }>, "a">>,
  // A name spelt differently in the two, and a name only one of them has.
  Expect<Equal<Disagreements<{ setParam: { args: [] } }, { setparam: 0 }>, "setParam" | "setparam">>,
  Expect<Equal<Disagreements<{ a: { args: [] } }, { a: 0; b: 1 }>, "b">>,
  // The panel's own.
  Expect<Equal<Disagreements<NativeCalls, typeof nativeFunctionArity>, never>>,
];

declare const call: typeof callNative;
declare function takeText(answer: Promise<string | undefined>): void;

export type AnswerCases = [
  Expect<Equal<ReturnType<typeof call<"dragMidi">>, Promise<boolean | undefined>>>,
  Expect<Equal<ReturnType<typeof call<"setParam">>, Promise<undefined>>>,
  Expect<Equal<ReturnType<typeof call<"seqDetail">>, Promise<boolean | undefined>>>,
  Expect<Equal<ReturnType<typeof call<"patternPut">>, Promise<boolean | undefined>>>,
  Expect<Equal<ReturnType<typeof call<"patternGet">>, Promise<PatternCopy | undefined>>>,
  Expect<Equal<ReturnType<typeof call<"getPattern">>, Promise<PatternState | undefined>>>,
  // The pattern answer is the state's pattern with the state's bank and song.
  Expect<Equal<Omit<PatternState, "bank" | "song">, PanelState["seq"]>>,
  Expect<Equal<[PatternState["bank"], PatternState["song"]], [BankState, SongState]>>,
];

export function acceptedCalls(): void {
  void call("getState");
  void call("setParam", "bd_level", 0.5);
  void call("seqLane", 0, 1, 0, 16, 3);
  void call("seqLane", 0, 1, 0, 16, 3, 0, 0, "");
  void call("seqDetail", 1, 0, 0x10, 0, 50, 16, -25, 2);
  void call("seqDetail", 1, 1, 0x8000, 0, 100, 0, 0, 1);
  void call("seqFade", 1, 60);
  void call("seqSeed", 4294967295);
  void call("kits");
  void call("kits", "load", "user", "Mine");
  void call("exchange", "wav", 4);
  void call("appAction", `zoom:${1.5}`);
  void call("appAction", `ui:${JSON.stringify({ skin: "trinitron" })}`);
  void call("fileOpened", 7);
  void call("fileOpened", 7, "a.kit", "", true);
  void call("patternSelect", 15);
  void call("patternPut", 3, { lanes: "…" });
  void call("patternRename", 3, "");
  void call("patternSwitch", "now");
  void call("patternNotes", -1);
  void call("songSet", []);
  void call("songSet", [
    [0, 4],
    [15, 16],
  ]);
  void call("songMode", true);
  void call("songLoop", false);
}

export function refusedCalls(): void {
  // @ts-expect-error a name the program does not have
  void call("getstate");
  // @ts-expect-error too few arguments
  void call("setParam", "bd_level");
  // @ts-expect-error an argument of the wrong type
  void call("gesture", "bd_level", 1);
  // @ts-expect-error one half of the accents without the other
  void call("seqLane", 0, 1, 0, 16, 3, 0);
  // @ts-expect-error a detail without its repeats
  void call("seqDetail", 1, 0, 0x10, 0, 50, 16, -25);
  // @ts-expect-error the fill bar named by a flag, not 0 or 1
  void call("seqDetail", 1, true, 0x10, 0, 50, 16, -25, 2);
  // @ts-expect-error a fade without its voice
  void call("seqFade", 60);
  // @ts-expect-error a seed as text
  void call("seqSeed", "7");
  // @ts-expect-error an action the program does not know
  void call("appAction", "zoom");
  // @ts-expect-error a kit to load without its name
  void call("kits", "load", "user");
  // @ts-expect-error a file command the program does not know
  void call("exchange", "presetExport");
  // @ts-expect-error a piece of a file without its last mark
  void call("fileOpened", 7, "a.kit", "");
  // @ts-expect-error the answer of dragMidi is a flag, not text
  takeText(call("dragMidi"));
  // @ts-expect-error a pattern to rename without its name
  void call("patternRename", 3);
  // @ts-expect-error a pattern's content is what patternGet gave, not text
  void call("patternPut", 3, "lanes");
  // @ts-expect-error a switch mode the program does not know
  void call("patternSwitch", "later");
  // @ts-expect-error a song entry without its repeats
  void call("songSet", [[0]]);
  // @ts-expect-error song mode as a number
  void call("songMode", 1);
}
