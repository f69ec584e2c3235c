// The browser side of the program's file dialogs, used when the program has
// no window of its own to show them in.
//
// "fileSave" {req, name, data}: the bytes (base64) are offered as a download
// under that name; nothing is answered.
//
// "fileOpen" {req, title, accept}: a modal asks for a file. The chosen file
// goes back in pieces of at most CHUNK_BYTES raw bytes, each one a call
// fileOpened(req, name, base64, isLast) awaited before the next; an empty file
// is one call with "" and isLast true. Cancelling (the button, Escape, the
// picker's cancel, a file over MAX_OPEN_BYTES, or a newer "fileOpen" taking
// the modal's place) answers fileOpened(req) with nothing more, also when
// some pieces were already sent; after the last piece or a cancel, nothing
// more is sent for that request.

import { callNative, onNativeEvent } from "./bridge";

export const MAX_OPEN_BYTES = 16 * 1024 * 1024;
// Base64 makes 512 KiB into 683 KiB of text, well inside the server's 1 MiB
// message limit with the rest of the call around it.
export const CHUNK_BYTES = 512 * 1024;

export interface FileTransferOptions {
  // Short texts for the user: a download offered, a file refused.
  notify?: (text: string) => void;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step)
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function offerDownload(payload: unknown, notify: (text: string) => void): void {
  if (!isRecord(payload) || typeof payload.data !== "string") return;
  const name = typeof payload.name === "string" && payload.name.trim() !== "" ? payload.name : "Korvo file";
  let bytes: Uint8Array<ArrayBuffer>;
  try {
    bytes = base64ToBytes(payload.data);
  } catch {
    notify(`Couldn't save ${name}`);
    return;
  }
  const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has started long before this.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
  notify(`Downloading ${name}`);
}

// One "fileOpen" request and its modal: choosing a file, then sending it,
// then done (answered, cancelled, or the connection lost).
class OpenRequest {
  private phase: "choosing" | "sending" | "done" = "choosing";
  private readonly backdrop: HTMLDivElement;
  private readonly status: HTMLParagraphElement;
  private readonly input: HTMLInputElement;
  private readonly choose: HTMLButtonElement;
  private readonly previousFocus: Element | null;
  private readonly onKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    this.cancel();
  };

  constructor(
    readonly req: number,
    title: string,
    accept: string,
    private readonly notify: (text: string) => void,
    private readonly onClosed: (request: OpenRequest) => void,
  ) {
    this.previousFocus = document.activeElement;
    const titleId = `file-request-title-${req}`;
    const statusId = `file-request-status-${req}`;

    this.backdrop = document.createElement("div");
    this.backdrop.className = "modal-backdrop";
    const dialog = document.createElement("div");
    dialog.className = "modal";
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-modal", "true");
    dialog.setAttribute("aria-labelledby", titleId);
    dialog.setAttribute("aria-describedby", statusId);

    const heading = document.createElement("h2");
    heading.id = titleId;
    heading.textContent = title;

    this.status = document.createElement("p");
    this.status.id = statusId;
    this.status.className = "modal-status";
    this.status.setAttribute("aria-live", "polite");
    const kinds = accept
      .split(",")
      .map((kind) => kind.trim())
      .filter((kind) => kind !== "");
    this.status.textContent = kinds.length > 0 ? `Choose a file (${kinds.join(", ")}).` : "Choose a file.";

    // Kept in the document (visually hidden) so that the picker can be opened
    // from the button, and files can be given to it directly.
    this.input = document.createElement("input");
    this.input.type = "file";
    this.input.accept = accept;
    this.input.dataset.fileRequest = String(req);
    this.input.className = "visually-hidden";
    this.input.tabIndex = -1;
    this.input.setAttribute("aria-label", title);
    this.input.addEventListener("change", () => {
      const file = this.input.files?.[0];
      if (file) void this.send(file);
    });
    this.input.addEventListener("cancel", () => this.cancel());

    this.choose = document.createElement("button");
    this.choose.type = "button";
    this.choose.textContent = "Choose file…";
    this.choose.addEventListener("click", () => this.input.click());

    const cancel = document.createElement("button");
    cancel.type = "button";
    cancel.textContent = "Cancel";
    cancel.addEventListener("click", () => this.cancel());

    const buttons = document.createElement("div");
    buttons.className = "modal-buttons";
    buttons.append(this.choose, cancel);
    dialog.append(heading, this.status, this.input, buttons);
    this.backdrop.append(dialog);
    document.body.append(this.backdrop);
    document.addEventListener("keydown", this.onKey, true);
    this.choose.focus();
  }

  // Answers the request as cancelled and closes the modal; also in the middle
  // of a transfer, which then stops.
  cancel(): void {
    if (this.phase === "done") return;
    this.finish();
    callNative("fileOpened", this.req).catch(() => {});
  }

  private finish(): void {
    this.phase = "done";
    document.removeEventListener("keydown", this.onKey, true);
    this.backdrop.remove();
    if (this.previousFocus instanceof HTMLElement && this.previousFocus.isConnected) this.previousFocus.focus();
    this.onClosed(this);
  }

  private async send(file: File): Promise<void> {
    if (this.phase !== "choosing") return;
    if (file.size > MAX_OPEN_BYTES) {
      this.notify(`${file.name} is larger than 16 MiB`);
      this.cancel();
      return;
    }
    this.phase = "sending";
    this.choose.disabled = true;
    this.status.textContent = `Sending ${file.name}…`;
    let bytes: Uint8Array;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch {
      this.notify(`Couldn't read ${file.name}`);
      this.cancel();
      return;
    }
    try {
      let offset = 0;
      do {
        if (this.phase !== "sending") return;
        const piece = bytes.subarray(offset, offset + CHUNK_BYTES);
        offset += piece.length;
        await callNative("fileOpened", this.req, file.name, bytesToBase64(piece), offset >= bytes.length);
      } while (offset < bytes.length);
    } catch {
      if (this.phase === "sending") this.notify(`Couldn't send ${file.name}: the connection was lost`);
    }
    if (this.phase === "sending") this.finish();
  }
}

let current: OpenRequest | null = null;

function showOpenRequest(payload: unknown, notify: (text: string) => void): void {
  if (!isRecord(payload) || typeof payload.req !== "number" || !Number.isFinite(payload.req)) return;
  const title = typeof payload.title === "string" && payload.title !== "" ? payload.title : "Open file";
  const accept = typeof payload.accept === "string" ? payload.accept : "";
  current?.cancel();
  current = new OpenRequest(payload.req, title, accept, notify, (request) => {
    if (current === request) current = null;
  });
}

// Starts answering the file events; returns the function that stops it.
export function installFileTransfer(options: FileTransferOptions = {}): () => void {
  const notify = options.notify ?? (() => {});
  const stopSave = onNativeEvent("fileSave", (payload) => offerDownload(payload, notify));
  const stopOpen = onNativeEvent("fileOpen", (payload) => showOpenRequest(payload, notify));
  return () => {
    stopSave();
    stopOpen();
    current?.cancel();
  };
}
