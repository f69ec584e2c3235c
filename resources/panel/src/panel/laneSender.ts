// Sending edited lanes: the lanes edited in one turn of the event loop go
// to the program together after it, each once and whole.

import type { Lane } from "../model/pattern";
import { laneArguments } from "../model/pattern";
import type { NativeArgs } from "../nativeCalls";

export class LaneSender {
  private readonly lanes = new Set<number>();
  private timer = 0;

  constructor(
    private readonly lane: (voice: number) => Lane,
    private readonly send: (...args: NativeArgs<"seqLane">) => void,
    // After the lanes went.
    private readonly sent: () => void,
  ) {}

  add(voice: number): void {
    this.lanes.add(voice);
    if (!this.timer) this.timer = window.setTimeout(() => this.flush(), 0);
  }

  private flush(): void {
    this.timer = 0;
    for (const voice of this.lanes) this.send(...laneArguments(voice, this.lane(voice)));
    this.lanes.clear();
    this.sent();
  }
}
