// The step matrix as its pointer and keyboard handling see it: the lanes'
// rows, which step an element shows, and the sequencer's shared redraws.

import type { PanelHost } from "./host";
import type { LaneRow } from "./laneRow";

// A step element and where it sits: its lane and its index on the page.
export interface StepHit {
  voice: number;
  index: number;
  el: HTMLButtonElement;
}

export interface StepMatrix {
  readonly host: PanelHost;
  readonly matrix: HTMLElement;
  readonly rows: readonly LaneRow[];
  // The step shown at element `index` of the page, or -1 when the lane has
  // none there.
  stepAt(voice: number, index: number): number;
  // The step element at or around `element`, when it shows a step.
  stepOf(element: Element | null): StepHit | null;
  // A step's velocity and accent in a bubble.
  describeStep(target: Element): void;
  renderHistory(): void;
}
