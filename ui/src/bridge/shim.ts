// The page-side interface the native shell injects before the page's own scripts run.

export type ThemeName = 'light' | 'dark';

export interface EventEnvelope {
  event: string;
  payload: unknown;
}

export interface DusklaneShim {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (envelope: EventEnvelope) => void): Promise<() => void>;
  window: {
    innerSize(): Promise<{ width: number; height: number }>;
    scaleFactor(): Promise<number>;
    isResizable(): Promise<boolean>;
    isAlwaysOnTop(): Promise<boolean>;
    theme(): Promise<ThemeName | null>;
    setSize(size: { width: number; height: number; logical: boolean }): Promise<void>;
    setResizable(value: boolean): Promise<void>;
    setAlwaysOnTop(value: boolean): Promise<void>;
    setTheme(theme: ThemeName | null): Promise<void>;
    startDragging(): Promise<void>;
    onThemeChanged(handler: (theme: ThemeName) => void): Promise<() => void>;
  };
  dialog: {
    open(options: { directory: boolean; title?: string; filters?: { name: string; extensions: string[] }[] }): Promise<string | null>;
  };
}

declare global {
  interface Window {
    __DUSKLANE__?: DusklaneShim;
  }
}

/** The shim when the page runs inside the native shell, else undefined. */
export function nativeShim(): DusklaneShim | undefined {
  return typeof window === 'undefined' ? undefined : window.__DUSKLANE__;
}

function requireShim(): DusklaneShim {
  const shim = nativeShim();
  if (!shim) throw new Error('The native bridge is not available');
  return shim;
}

export function invokeNative(command: string, args: Record<string, unknown>): Promise<unknown> {
  // A missing shim becomes a rejection, like any other failed command.
  try {
    return requireShim().invoke(command, args);
  } catch (error) {
    return Promise.reject(error);
  }
}

export function listenNative(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  try {
    return requireShim().listen(event, (envelope) => handler(envelope?.payload));
  } catch (error) {
    return Promise.reject(error);
  }
}
