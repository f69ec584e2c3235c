// Following the program's pattern: the ticks tell its revision, and when it
// moved past the one on show the pattern is fetched again, one fetch at a
// time. An answer is applied only when the page made no pattern edit after
// asking: the program may not have had that edit yet, and the answer would
// take it back on the page. A newer answer is asked for instead. The page
// may also know that the program's pattern changed before a tick tells
// (it asked for another pattern of the bank): the pattern is fetched then.
//
// What is fetched may hold the pattern rather than be it (a whole state):
// `revisionOf` finds its revision.
//
// The page follows with the pattern and the bank and the song beside it,
// in the shape of a state (`FollowFetch`), so that the whole state the page
// fetches at its start and after a reset or a load is followed the same way.

import { isRecord } from "../lib/dom";
import { readRevision } from "../model/pattern";

// The revision of the pattern in a state, or in anything of its shape.
export function stateRevision(answer: unknown): number | null {
  return isRecord(answer) ? readRevision(answer.seq) : null;
}

// Fetches what a moved revision is followed with: the pattern as "seq",
// with the bank and the song, as a state has them. getPattern gives all
// three; an older program's gives the pattern alone, and from then on
// until `reset` (a new connection, maybe to another program) the whole
// state is fetched instead.
export class FollowFetch {
  private whole = false;

  constructor(
    private readonly pattern: () => Promise<unknown>,
    private readonly state: () => Promise<unknown>,
  ) {}

  async fetch(): Promise<unknown> {
    if (!this.whole) {
      const answer = await this.pattern();
      if (isRecord(answer) && isRecord(answer.bank) && isRecord(answer.song)) return { seq: answer, bank: answer.bank, song: answer.song };
      this.whole = true;
    }
    return this.state();
  }

  reset(): void {
    this.whole = false;
  }
}

export class PatternFollow {
  private shown = -1; // the revision on show
  private told = -1; // the newest revision the program told of
  private asking = false;
  private wanted = false; // a fetch is due, whatever the revisions say
  private edits = 0;

  constructor(
    private readonly fetch: () => Promise<unknown>,
    private readonly apply: (seq: Record<string, unknown>) => void,
    private readonly revisionOf: (answer: unknown) => number | null = readRevision,
  ) {}

  // A pattern edit was made here.
  edited(): void {
    ++this.edits;
  }

  // What to hand to `arrived` with the answer to a request made now.
  mark(): number {
    return this.edits;
  }

  // The revision a tick told of.
  heard(revision: number): void {
    if (revision > this.told) this.told = revision;
    this.check();
  }

  // The program's pattern changed in a way no tick has told yet: it is
  // fetched again, once the fetch under way (asked for before) is in.
  stale(): void {
    this.wanted = true;
    this.check();
  }

  // A pattern from any answer asked for at `mark`; whether it was applied.
  arrived(seq: unknown, mark: number): boolean {
    const revision = this.revisionOf(seq);
    if (revision === null || !isRecord(seq)) return false;
    if (revision > this.told) this.told = revision;
    const fresh = mark === this.edits;
    if (fresh) {
      this.shown = revision;
      this.apply(seq);
    }
    this.check();
    return fresh;
  }

  // A new connection, maybe to a new program whose revisions start again.
  reset(): void {
    this.shown = -1;
    this.told = -1;
  }

  private check(): void {
    if (this.asking || (this.told <= this.shown && !this.wanted)) return;
    this.asking = true;
    const wanting = this.wanted;
    this.wanted = false;
    const mark = this.edits;
    this.fetch().then(
      (seq) => {
        this.asking = false;
        // An answer that cannot be applied leaves the fetch due.
        if (wanting && mark !== this.edits) this.wanted = true;
        this.arrived(seq, mark);
      },
      () => {
        this.asking = false;
      },
    );
  }
}
