// Hit flashes: a voice that is hit lights for a moment, however many hits
// come meanwhile, and goes out on the first frame after its time. The lit
// voices are a mask that the parts showing them read when they draw.

import { LANES } from "../model/voices";

const HIT_FLASH_MS = 110;

export class HitFlashes {
  private readonly until = new Float64Array(LANES);
  private lit = 0; // lanes lit now, as a mask

  // `changed` hears of every change of the mask.
  constructor(private readonly changed: () => void) {}

  get litMask(): number {
    return this.lit;
  }

  // Lights the voices of a hit mask, or keeps them lit longer.
  hit(hits: number, now: number): void {
    for (let voice = 0; voice < LANES; ++voice)
      if ((hits >>> voice) & 1) {
        this.until[voice] = now + HIT_FLASH_MS;
        if (!((this.lit >>> voice) & 1)) {
          this.lit |= 1 << voice;
          this.changed();
        }
      }
  }

  // Puts out the flashes whose time is over; true while any is still lit.
  fade(now: number): boolean {
    if (this.lit) {
      for (let voice = 0; voice < LANES; ++voice)
        if ((this.lit >>> voice) & 1 && this.until[voice] <= now) {
          this.lit &= ~(1 << voice);
          this.changed();
        }
    }
    return this.lit !== 0;
  }
}
