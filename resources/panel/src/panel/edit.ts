// One undoable pattern edit: the lanes as they were before it touched them.
// Every view that edits lanes (the grid, the rings, pad recording) goes
// through one of these, so undo treats them all alike.

import { cloneLane, type Lane } from "../model/pattern";
import type { PanelHost } from "./host";

export class Edit {
  readonly before = new Map<number, Lane>();
  constructor(private readonly host: PanelHost) {}

  lane(voice: number): Lane {
    if (!this.before.has(voice)) this.before.set(voice, cloneLane(this.host.seq.lanes[voice]));
    return this.host.seq.lanes[voice];
  }

  finish(): void {
    this.host.history.record(
      [...this.before].map(([voice, before]) => ({ voice, before, after: cloneLane(this.host.seq.lanes[voice]) })),
    );
  }
}
