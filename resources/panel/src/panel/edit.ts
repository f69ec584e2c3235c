// One undoable pattern edit: the lanes as they were before it touched them.
// Every view that edits lanes (the grid, the rings, pad recording) goes
// through one of these, so undo treats them all alike. While an edit is
// open, the program's pattern may arrive with changes made elsewhere: the
// edit then counts from the new lanes, so that it records only what was
// done here. It is recorded as an edit of the pattern of the bank the
// editor shows.

import { cloneLane, copyParts, touchedParts, type Lane } from "../model/pattern";
import type { PanelHost } from "./host";

export class Edit {
  readonly before = new Map<number, Lane>();
  constructor(private readonly host: PanelHost) {
    host.openEdits.add(this);
  }

  lane(voice: number): Lane {
    if (!this.before.has(voice)) this.before.set(voice, cloneLane(this.host.seq.lanes[voice]));
    return this.host.seq.lanes[voice];
  }

  // The lane `voice` was `shown` and is now `arrived`, as the program has
  // it: this edit's own changes so far stand on the new lane.
  rebase(voice: number, shown: Lane, arrived: Lane): void {
    const before = this.before.get(voice);
    if (!before) return;
    const rebased = cloneLane(arrived);
    copyParts(rebased, before, touchedParts(before, shown));
    this.before.set(voice, rebased);
  }

  finish(): void {
    this.host.openEdits.delete(this);
    this.host.history.record(
      [...this.before].map(([voice, before]) => ({ voice, before, after: cloneLane(this.host.seq.lanes[voice]) })),
      null,
      this.host.shownPattern,
    );
  }
}
