// The panel's one line to the program: a WebSocket back to the server that
// served the page, carrying calls that the native side answers and events it
// sends unasked.
//
//   page -> native  {"id": n, "call": name, "args": [...]}
//   native -> page  {"id": n, "result": value}       once per call; null = undefined
//   native -> page  {"event": name, "payload": value}
//
// The bridge connects on first use and reconnects by itself when the server
// goes away or restarts, waiting 250 ms before the first retry and doubling up
// to 2 s. Connection handlers hear every change, so the panel can fetch the
// whole state again after a reconnect.
//
// Calls made while disconnected wait for the connection: at most
// QUEUE_LIMIT of them, each for at most QUEUE_WAIT_MS, after which they are
// rejected. A call that has been sent is rejected when the connection drops
// before its answer, since the answer can no longer arrive. Incoming messages
// that are not well-formed are ignored.

import type { NativeArgs, NativeFunction, NativeResult } from "./nativeCalls";

export type EventHandler = (payload: any) => void;
export type ConnectionHandler = (connected: boolean) => void;

const RECONNECT_FIRST_MS = 250;
const RECONNECT_MAX_MS = 2000;
const QUEUE_LIMIT = 64;
const QUEUE_WAIT_MS = 5000;

interface Waiting {
  resolve: (value: unknown) => void;
  reject: (error: Error) => void;
}

interface Queued extends Waiting {
  id: number;
  message: string;
  timer: ReturnType<typeof setTimeout>;
}

let started = false;
let socket: WebSocket | null = null;
let connected = false;
let reconnectDelay = RECONNECT_FIRST_MS;
let nextId = 1;
const pending = new Map<number, Waiting>();
const queued: Queued[] = [];
const eventHandlers = new Map<string, Set<{ handler: EventHandler }>>();
const connectionHandlers = new Set<{ handler: ConnectionHandler }>();

// The socket address: this page's host, and the token from its own query.
function socketUrl(): string | null {
  if (!location.host) return null;
  const token = new URLSearchParams(location.search).get("token") ?? "";
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${location.host}/socket?token=${encodeURIComponent(token)}`;
}

function start(): void {
  if (started) return;
  started = true;
  connect();
}

function connect(): void {
  const url = socketUrl();
  // Opened from a file there is no server to reach: stay disconnected.
  if (url === null) return;
  let ws: WebSocket;
  try {
    ws = new WebSocket(url);
  } catch {
    retryLater();
    return;
  }
  socket = ws;
  ws.onopen = () => {
    if (socket !== ws) return;
    connected = true;
    reconnectDelay = RECONNECT_FIRST_MS;
    sendQueued();
    notifyConnection(true);
  };
  ws.onmessage = (event: MessageEvent) => {
    if (socket === ws) receive(event.data);
  };
  ws.onclose = () => {
    if (socket !== ws) return;
    socket = null;
    const wasConnected = connected;
    connected = false;
    const unanswered = [...pending.values()];
    pending.clear();
    for (const call of unanswered) call.reject(new Error("connection lost before the answer"));
    if (wasConnected) notifyConnection(false);
    retryLater();
  };
}

function retryLater(): void {
  const delay = reconnectDelay;
  reconnectDelay = Math.min(reconnectDelay * 2, RECONNECT_MAX_MS);
  setTimeout(connect, delay);
}

function sendQueued(): void {
  while (queued.length > 0 && socket !== null && connected) {
    const call = queued.shift()!;
    clearTimeout(call.timer);
    transmit(call.id, call.message, call);
  }
}

function transmit(id: number, message: string, waiting: Waiting): void {
  pending.set(id, waiting);
  try {
    socket!.send(message);
  } catch (error) {
    pending.delete(id);
    waiting.reject(error instanceof Error ? error : new Error(String(error)));
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function receive(data: unknown): void {
  if (typeof data !== "string") return;
  let message: unknown;
  try {
    message = JSON.parse(data);
  } catch {
    return;
  }
  if (!isRecord(message)) return;
  if (typeof message.id === "number" && "result" in message) {
    const waiting = pending.get(message.id);
    if (!waiting) return;
    pending.delete(message.id);
    waiting.resolve(message.result === null ? undefined : message.result);
  } else if (typeof message.event === "string") {
    const handlers = eventHandlers.get(message.event);
    if (!handlers) return;
    for (const entry of [...handlers]) {
      try {
        entry.handler(message.payload);
      } catch (error) {
        console.error(`panel: handler for "${message.event}" failed`, error);
      }
    }
  }
}

function notifyConnection(isConnected: boolean): void {
  for (const entry of [...connectionHandlers]) {
    try {
      entry.handler(isConnected);
    } catch (error) {
      console.error("panel: connection handler failed", error);
    }
  }
}

// Calls `name` on the native side; resolves with its result (null becomes
// undefined). Only the calls declared in nativeCalls go out, with their
// arguments; the answer's type is what the program sends, which the panel
// still reads as it reads any input from outside.
export function callNative<K extends NativeFunction>(name: K, ...args: NativeArgs<K>): Promise<NativeResult<K> | undefined> {
  return request(name, args) as Promise<NativeResult<K> | undefined>;
}

function request(name: string, args: readonly unknown[]): Promise<unknown> {
  start();
  return new Promise<unknown>((resolve, reject) => {
    const id = nextId++;
    let message: string;
    try {
      message = JSON.stringify({ id, call: name, args });
    } catch (error) {
      reject(error instanceof Error ? error : new Error(String(error)));
      return;
    }
    if (connected && socket !== null) {
      transmit(id, message, { resolve, reject });
      return;
    }
    if (queued.length >= QUEUE_LIMIT) {
      reject(new Error(`not connected: "${name}" not sent`));
      return;
    }
    const call: Queued = {
      id,
      message,
      resolve,
      reject,
      timer: setTimeout(() => {
        const at = queued.indexOf(call);
        if (at >= 0) queued.splice(at, 1);
        reject(new Error(`not connected: "${name}" not sent`));
      }, QUEUE_WAIT_MS),
    };
    queued.push(call);
  });
}

// Calls `handler` with the payload of every event `name`; returns the
// function that stops it.
export function onNativeEvent(name: string, handler: EventHandler): () => void {
  start();
  const entry = { handler };
  let handlers = eventHandlers.get(name);
  if (!handlers) eventHandlers.set(name, (handlers = new Set()));
  handlers.add(entry);
  return () => {
    handlers.delete(entry);
  };
}

// Calls `handler` whenever the connection opens (true) or drops (false); at
// once with true when it is already open. Returns the function that stops it.
export function onConnection(handler: ConnectionHandler): () => void {
  start();
  const entry = { handler };
  connectionHandlers.add(entry);
  if (connected) handler(true);
  return () => {
    connectionHandlers.delete(entry);
  };
}

export function isConnected(): boolean {
  return connected;
}
