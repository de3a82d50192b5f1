// A stand-in for the shell's page interface in Vitest. Calls stay pending
// until a test answers them (or a responder set with `answer` does); events
// are delivered synchronously by `emit`. Only promises are used, so it works
// under fake timers.
import type { OpenDialogOptions, PageInterface, Unlisten, VelloraEvent } from "../shared/vellora";

export interface InvokeCall {
  cmd: string;
  args: Record<string, unknown>;
  settled: boolean;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

type Responder = (args: Record<string, unknown>) => unknown;
type Handler = (event: VelloraEvent<unknown>) => void;

export class FakeVellora {
  readonly calls: InvokeCall[] = [];
  readonly logs: string[] = [];
  // Subscriptions: established ones by event name, and how many were ended.
  readonly listeners = new Map<string, Set<Handler>>();
  unlistened = 0;
  // When set, subscriptions are established only when `establish()` runs.
  holdListen = false;

  private readonly responders = new Map<string, Responder>();
  private readonly held: Array<() => void> = [];
  private nextEventId = 1;

  // Answers every later call of `cmd` with the value (or the responder's
  // result; a responder that throws rejects the call with what it threw).
  answer(cmd: string, value: unknown): this {
    this.responders.set(cmd, typeof value === "function" ? (value as Responder) : () => value);
    return this;
  }

  callsOf(cmd: string): InvokeCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  // The oldest unanswered call of `cmd`; fails the test when there is none.
  pending(cmd: string): InvokeCall {
    const call = this.calls.find((c) => c.cmd === cmd && !c.settled);
    if (!call) throw new Error(`no pending call of ${cmd}`);
    return call;
  }

  resolve(cmd: string, value: unknown): void {
    this.pending(cmd).resolve(value);
  }

  reject(cmd: string, error: unknown): void {
    this.pending(cmd).reject(error);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) {
      handler({ event, id: this.nextEventId++, payload });
    }
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  // Establishes the subscriptions held back by `holdListen`.
  establish(): void {
    for (const finish of this.held.splice(0)) finish();
  }

  readonly page: PageInterface = {
    invoke: (cmd, args = {}) => this.invoke(cmd, args),
    event: { listen: (event, handler) => this.listen(event, handler) },
    dialog: { open: (options?: OpenDialogOptions) => this.invoke("plugin:dialog|open", { ...options }) as never },
    window: {
      startDragging: () => this.invoke("plugin:window|start_dragging", {}),
      startResizeDragging: (value) => this.invoke("plugin:window|start_resize_dragging", { value }),
      toggleMaximize: () => this.invoke("plugin:window|toggle_maximize", {}),
    },
    log: {
      info: (message) => {
        this.logs.push(String(message));
        return Promise.resolve(null);
      },
    },
  };

  private invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    return new Promise((resolve, reject) => {
      const call: InvokeCall = {
        cmd,
        args,
        settled: false,
        resolve: (value) => {
          call.settled = true;
          resolve(value);
        },
        reject: (error) => {
          call.settled = true;
          reject(error);
        },
      };
      this.calls.push(call);
      const responder = this.responders.get(cmd);
      if (!responder) return;
      try {
        call.resolve(responder(args));
      } catch (error) {
        call.reject(error);
      }
    });
  }

  private listen(event: string, handler: Handler): Promise<Unlisten> {
    return new Promise((resolve) => {
      const finish = () => {
        const set = this.listeners.get(event) ?? new Set<Handler>();
        set.add(handler);
        this.listeners.set(event, set);
        resolve(() => {
          if (set.delete(handler)) this.unlistened++;
        });
      };
      if (this.holdListen) this.held.push(finish);
      else finish();
    });
  }
}

// Installs a fresh fake as window.__VELLORA__ (removed after each test by
// the set-up file).
export function installFakeVellora(): FakeVellora {
  const fake = new FakeVellora();
  window.__VELLORA__ = fake.page;
  return fake;
}
