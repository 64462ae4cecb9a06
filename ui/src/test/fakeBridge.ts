// A stand-in for the native shell's page-side interface: per-command handlers, a call log and emit().
import type { DusklaneShim, EventEnvelope, ThemeName } from '../bridge/shim';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  shim: DusklaneShim;
  calls: { command: string; args: Record<string, unknown> }[];
  handle(command: string, handler: Handler): void;
  /** Handler answers with the value; `fail` rejects with the plain text, as the shell does. */
  answer(command: string, value: unknown): void;
  fail(command: string, text: string): void;
  /** A call that stays pending until the returned functions settle it. */
  defer(command: string): { resolve(value: unknown): void; reject(text: string): void };
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  callsOf(command: string): Record<string, unknown>[];
  windowTheme: ThemeName | null;
  setWindowTheme: ReturnType<typeof vi.fn>;
  emitThemeChange(theme: ThemeName): void;
}

export function installFakeBridge(): FakeBridge {
  const handlers = new Map<string, Handler>();
  const listeners = new Map<string, Set<(envelope: EventEnvelope) => void>>();
  const themeListeners = new Set<(theme: ThemeName) => void>();
  const calls: FakeBridge['calls'] = [];

  const fake: FakeBridge = {
    calls,
    windowTheme: null,
    setWindowTheme: vi.fn(async () => undefined),
    handle: (command, handler) => void handlers.set(command, handler),
    answer: (command, value) => void handlers.set(command, () => value),
    fail: (command, text) =>
      void handlers.set(command, () => {
        throw text;
      }),
    defer(command) {
      let settle!: { resolve(value: unknown): void; reject(text: string): void };
      handlers.set(command, () => new Promise((resolve, reject) => (settle = { resolve, reject })));
      return {
        resolve: (value) => settle.resolve(value),
        reject: (text) => settle.reject(text),
      };
    },
    emit(event, payload) {
      for (const listener of listeners.get(event) ?? []) listener({ event, payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    callsOf: (command) => calls.filter((call) => call.command === command).map((call) => call.args),
    emitThemeChange: (theme) => themeListeners.forEach((listener) => listener(theme)),
    shim: undefined as unknown as DusklaneShim,
  };

  fake.shim = {
    invoke: async (command, args = {}) => {
      calls.push({ command, args });
      const handler = handlers.get(command);
      if (!handler) throw `no fake handler for ${command}`;
      return handler(args);
    },
    listen: async (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    window: {
      innerSize: async () => ({ width: 1440, height: 960 }),
      scaleFactor: async () => 1,
      isResizable: async () => true,
      isAlwaysOnTop: async () => false,
      theme: async () => fake.windowTheme,
      setSize: async () => undefined,
      setResizable: async () => undefined,
      setAlwaysOnTop: async () => undefined,
      setTheme: (theme) => fake.setWindowTheme(theme),
      startDragging: async () => undefined,
      onThemeChanged: async (handler) => {
        themeListeners.add(handler);
        return () => themeListeners.delete(handler);
      },
    },
    dialog: { open: async () => null },
  };
  window.__DUSKLANE__ = fake.shim;
  return fake;
}
