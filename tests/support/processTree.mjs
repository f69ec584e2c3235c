// A program and everything it started, read from /proc: the tree of
// processes under one, their names, the CPU they used and their memory.

import { readFileSync, readdirSync } from "node:fs";

// The process and every descendant, parents before their children.
export function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const all = [];
  const walk = (pid) => {
    all.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return all;
}

// A process's name; Chromium's by their type (renderer, gpu-process, ...).
export function processName(pid) {
  try {
    const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    if (!/chrom/.test(comm)) return comm;
    const type = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, "utf8"));
    return `chromium ${type ? type[1] : "browser"}`;
  } catch {
    return "?";
  }
}

// User and system time in clock ticks (USER_HZ, 100 a second on Linux).
export function cpuTicks(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

function kibOf(file, field, pid) {
  try {
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(readFileSync(`/proc/${pid}/${file}`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// Proportional set size: shared pages counted once across the processes.
export const pssKiB = (pid) => kibOf("smaps_rollup", "Pss", pid);

export const rssKiB = (pid) => kibOf("status", "VmRSS", pid);
