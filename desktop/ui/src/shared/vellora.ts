// The page interface the shell injects before any page script runs.

export interface VelloraEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => void | Promise<void>;

export type ResizeDirection =
  | "North"
  | "NorthEast"
  | "East"
  | "SouthEast"
  | "South"
  | "SouthWest"
  | "West"
  | "NorthWest";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  filters?: DialogFilter[];
}

export interface PageInterface {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  event: {
    listen(event: string, handler: (event: VelloraEvent<unknown>) => void): Promise<Unlisten>;
  };
  dialog: { open(options?: OpenDialogOptions): Promise<string | string[] | null> };
  window: {
    startDragging(): Promise<unknown>;
    startResizeDragging(direction: ResizeDirection): Promise<unknown>;
    toggleMaximize(): Promise<unknown>;
  };
  log: { info(message: string): Promise<unknown> };
}

declare global {
  interface Window {
    __VELLORA__?: PageInterface;
  }
}

function page(): PageInterface {
  const found = window.__VELLORA__;
  if (!found) throw new Error("The page interface is missing.");
  return found;
}

// Calls a command; yields its JSON result or fails with its error (a
// sentence for the user for every application command).
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return page().invoke(cmd, args) as Promise<T>;
}

// Subscribes to an event from any source; yields the function that ends the
// subscription.
export function listen<T>(event: string, handler: (event: VelloraEvent<T>) => void): Promise<Unlisten> {
  return page().event.listen(event, handler as (event: VelloraEvent<unknown>) => void);
}

// The native file-open dialog: a path, several paths, or null when cancelled.
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return page().dialog.open(options);
}

export function startDragging(): Promise<unknown> {
  return page().window.startDragging();
}

export function startResizeDragging(direction: ResizeDirection): Promise<unknown> {
  return page().window.startResizeDragging(direction);
}

export function toggleMaximize(): Promise<unknown> {
  return page().window.toggleMaximize();
}

// One info record in the application's log. The getter hands out the
// shell's own function so the record names the real caller's location.
export const log = {
  get info(): (message: string) => Promise<unknown> {
    return page().log.info;
  },
};

// Subscribes for as long as a view lives: the returned function ends the
// subscription, also one established only after the view has gone, and no
// event reaches the handler after it was called.
export function subscribe<T>(event: string, handler: (payload: T) => void): () => void {
  let alive = true;
  const pending = listen<T>(event, (received) => {
    if (alive) handler(received.payload);
  });
  return () => {
    alive = false;
    pending.then((unlisten) => unlisten()).catch(() => {});
  };
}
