// The panel's interfaces and skins by the names the settings keep, with the
// words the chooser shows, and the rule for what a settings object asks for.

import { isRecord } from "../lib/dom";

export const INTERFACES = ["full", "quadraverb", "kamon", "hanko", "radar"] as const;
export type Iface = (typeof INTERFACES)[number];

export const SKINS = ["trinitron", "section9"] as const;
export type Skin = (typeof SKINS)[number];

export const INTERFACE_NAMES: Record<Iface, string> = {
  full: "Full desk",
  quadraverb: "Quadraverb",
  kamon: "Kamon (pads)",
  hanko: "Hanko (compact)",
  radar: "Radar",
};

export const SKIN_NAMES: Record<Skin, string> = {
  trinitron: "Trinitron",
  section9: "Section 9",
};

// Radar is offered only when the settings switch it on.
export function offeredInterfaces(ui: Record<string, unknown>): Iface[] {
  return INTERFACES.filter((name) => name !== "radar" || ui.radar === true);
}

export function readLook(ui: unknown): { iface: Iface; skin: Skin; offered: Iface[] } {
  const settings = isRecord(ui) ? ui : {};
  const offered = offeredInterfaces(settings);
  const iface = offered.find((name) => name === settings.iface) ?? "full";
  const skin = SKINS.find((name) => name === settings.skin) ?? "trinitron";
  return { iface, skin, offered };
}
