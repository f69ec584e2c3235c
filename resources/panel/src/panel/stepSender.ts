// Sending edited lanes: the lanes edited in one turn of the event loop go to
// the program together after it, each as the parts that changed since the
// program last had the lane from this page: steps through "seqSteps", step
// details through "seqDetail" (one call per distinct detail) and the repeat
// fade through "seqFade". The program applies only those parts to the lane
// it has, so parts edited elsewhere meanwhile stay.

import { cloneLane, defaultLane, detailArguments, noParts, stepParts, stepsArguments, touchedParts, type Lane } from "../model/pattern";
import { LANES } from "../model/voices";
import type { NativeArgs } from "../nativeCalls";

export interface LaneCalls {
  steps(...args: NativeArgs<"seqSteps">): void;
  detail(...args: NativeArgs<"seqDetail">): void;
  fade(...args: NativeArgs<"seqFade">): void;
}

export class StepSender {
  private readonly lanes = new Set<number>();
  private timer = 0;
  // Each lane as the program has it, as far as this page knows.
  private readonly known: Lane[] = Array.from({ length: LANES }, defaultLane);

  constructor(
    private readonly lane: (voice: number) => Lane,
    private readonly calls: LaneCalls,
    // After the lanes went.
    private readonly sent: () => void,
  ) {}

  add(voice: number): void {
    this.lanes.add(voice);
    if (!this.timer) this.timer = window.setTimeout(() => this.flush(), 0);
  }

  // The program's own lane arrived: what it holds from now on.
  programHas(voice: number, lane: Lane): void {
    this.known[voice] = cloneLane(lane);
  }

  // Sends now what waits for the end of the turn: before a call that must
  // come after the lanes.
  flushNow(): void {
    if (!this.timer) return;
    clearTimeout(this.timer);
    this.flush();
  }

  private flush(): void {
    this.timer = 0;
    for (const voice of this.lanes) {
      const lane = this.lane(voice);
      const touched = touchedParts(this.known[voice], lane);
      if (noParts(touched)) continue;
      if (stepParts(touched)) this.calls.steps(...stepsArguments(voice, lane, touched));
      for (const args of detailArguments(voice, lane, touched)) this.calls.detail(...args);
      if (touched.fade) this.calls.fade(voice, lane.fade);
      this.known[voice] = cloneLane(lane);
    }
    this.lanes.clear();
    this.sent();
  }
}
