// The parts of the panel that change while the transport runs, drawn one
// part per animation frame.
//
// A page drawn in software (the window's web view without a GPU) repaints
// the box around everything that changed in a frame once there are more
// than a few changes. Lights in the step grid, on the pads and on the
// strips changed in one frame would repaint nearly the whole panel, many
// times the cost of repainting each part on its own. So there each frame
// draws one part that has changes, in a fixed order of turns; a part that
// appears in the order twice (the meter's) is drawn at least every other
// frame. A browser that composites (Chromium, Firefox) pays per frame
// instead, so there every part with changes is drawn in the same frame.

export class DrawParts {
  private readonly dirty: boolean[];
  private turn = 0;

  // `draw[i]` draws part i at a frame's time and says whether it still
  // moves by itself (and so wants drawing again); `turns` lists the parts in
  // the order drawn.
  constructor(
    private readonly draw: ReadonlyArray<(now: number) => boolean>,
    private readonly turns: readonly number[],
    private readonly onePerFrame: boolean,
  ) {
    this.dirty = draw.map(() => false);
  }

  mark(part: number): void {
    this.dirty[part] = true;
  }

  // Draws the next part in turn that has changes (or every part that has);
  // true while any part still has changes to draw.
  drawNext(now: number): boolean {
    if (!this.onePerFrame) {
      this.dirty.forEach((dirty, part) => {
        if (dirty) this.dirty[part] = this.draw[part](now);
      });
    } else {
      for (let i = 0; i < this.turns.length; ++i) {
        const at = (this.turn + i) % this.turns.length;
        const part = this.turns[at];
        if (!this.dirty[part]) continue;
        this.turn = (at + 1) % this.turns.length;
        this.dirty[part] = false;
        if (this.draw[part](now)) this.dirty[part] = true;
        break;
      }
    }
    return this.dirty.some((d) => d);
  }
}

// WebKit without Chromium's engine: the window's web view, or a WebKit
// browser.
export function paintsInSoftware(userAgent: string): boolean {
  return /AppleWebKit/.test(userAgent) && !/Chrome\//.test(userAgent);
}
