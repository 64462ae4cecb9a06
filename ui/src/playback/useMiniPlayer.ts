// The mini player: the one program window shrunk to a small card, optionally kept on top, with an
// expandable Up Next list; and the start-up check that repairs a window left in that shape.
import { useCallback, useEffect, useRef, useState } from 'react';
import { nativeShim, type DusklaneShim } from '../bridge/shim';
import { errorMessage, ignoringFailure } from '../bridge/errors';

export const MINI_WIDTH = 380;
export const MINI_HEIGHT = 420;
export const MINI_EXPANDED_START = 772;
export const MINI_EXPANDED_MIN = 720;
export const MINI_EXPANDED_MAX = 980;
export const FULL_WINDOW = { width: 1440, height: 960 };
export const PIN_STORAGE_KEY = 'tessan-mini-player-pinned';

interface RememberedWindow {
  width: number;
  height: number;
  alwaysOnTop: boolean;
  resizable: boolean;
}

/** The window interface of the native shell; a failure like any other outside it. */
function nativeWindow(): DusklaneShim['window'] {
  const shim = nativeShim();
  if (!shim) throw new Error('The native bridge is not available');
  return shim.window;
}

function readPinned(): boolean {
  try {
    return window.localStorage.getItem(PIN_STORAGE_KEY) === 'true';
  } catch {
    return false;
  }
}

const miniSize = (height: number) => ({ width: MINI_WIDTH, height, logical: true });
const clampHeight = (height: number) => Math.min(Math.max(height, MINI_EXPANDED_MIN), MINI_EXPANDED_MAX);

/** True when the window has the mini player's shape (logical pixels). */
export function hasMiniShape(width: number, height: number, scale: number): boolean {
  const w = Math.round(width / scale);
  const h = Math.round(height / scale);
  return w === MINI_WIDTH && h >= MINI_HEIGHT && h <= MINI_EXPANDED_MAX;
}

export interface MiniPlayerInputs {
  setStatus(text: string): void;
  /** Closes the queue drawer and the device menu. */
  closeMenus(): void;
}

export function useMiniPlayer({ setStatus, closeMenus }: MiniPlayerInputs) {
  const [active, setActive] = useState(false);
  const [pinned, setPinned] = useState(readPinned);
  const [queueExpanded, setQueueExpanded] = useState(false);
  const [queueHeight, setQueueHeight] = useState(MINI_EXPANDED_START);
  const remembered = useRef<RememberedWindow | null>(null);
  const resizeDrag = useRef<{ startY: number; startHeight: number } | null>(null);
  const latest = useRef({ active, pinned, queueExpanded, queueHeight });
  latest.current = { active, pinned, queueExpanded, queueHeight };
  const report = useCallback((reason: unknown) => setStatus(errorMessage(reason)), [setStatus]);

  useEffect(() => {
    try {
      window.localStorage.setItem(PIN_STORAGE_KEY, String(pinned));
    } catch {
      // Without storage the preference lasts as long as the page.
    }
  }, [pinned]);

  /** Brings back a usable window after a reload or a close while the mini player was shown. */
  const repairWindow = useCallback(async () => {
    if (latest.current.active) return;
    try {
      const win = nativeWindow();
      const [size, resizable, scale] = await Promise.all([win.innerSize(), win.isResizable(), win.scaleFactor()]);
      const miniShape = hasMiniShape(size.width, size.height, scale);
      if (resizable && !miniShape) return;
      await win.setAlwaysOnTop(false);
      await win.setResizable(true);
      if (miniShape) await win.setSize({ ...FULL_WINDOW, logical: true });
      remembered.current = null;
    } catch {
      // Outside the native shell there is no window to repair.
    }
  }, []);

  useEffect(() => {
    void repairWindow();
  }, [repairWindow]);

  const enterMiniPlayer = useCallback(async () => {
    try {
      const win = nativeWindow();
      if (!remembered.current) {
        const [size, alwaysOnTop, resizable] = await Promise.all([win.innerSize(), win.isAlwaysOnTop(), win.isResizable()]);
        remembered.current = { ...size, alwaysOnTop, resizable };
      }
      closeMenus();
      setQueueExpanded(false);
      setQueueHeight(MINI_EXPANDED_START);
      await win.setResizable(false);
      await win.setSize(miniSize(MINI_HEIGHT));
      await win.setAlwaysOnTop(latest.current.pinned);
      setActive(true);
    } catch (reason) {
      report(reason);
    }
  }, [closeMenus, report]);

  const leaveMiniPlayer = useCallback(async () => {
    setQueueExpanded(false);
    setActive(false);
    latest.current.active = false;
    try {
      const win = nativeWindow();
      const full = remembered.current;
      await win.setAlwaysOnTop(full?.alwaysOnTop ?? false);
      await win.setResizable(full?.resizable ?? true);
      if (full) await win.setSize({ width: full.width, height: full.height, logical: false });
      remembered.current = null;
    } catch (reason) {
      report(reason);
    }
    // Run after the calls above so that both never address the window at once.
    await repairWindow();
  }, [repairWindow, report]);

  const toggleMiniPin = useCallback(async () => {
    const next = !latest.current.pinned;
    setPinned(next);
    if (!latest.current.active) return;
    try {
      await nativeWindow().setAlwaysOnTop(next);
      setStatus(next ? 'Mini player pinned' : 'Mini player unpinned');
    } catch (reason) {
      setPinned(!next);
      report(reason);
    }
  }, [report, setStatus]);

  const toggleMiniQueue = useCallback(async () => {
    const next = !latest.current.queueExpanded;
    setQueueExpanded(next);
    if (!latest.current.active) return;
    try {
      await nativeWindow().setSize(miniSize(next ? latest.current.queueHeight : MINI_HEIGHT));
    } catch (reason) {
      setQueueExpanded(!next);
      report(reason);
    }
  }, [report]);

  const startWindowDrag = useCallback(async () => {
    try {
      await nativeWindow().startDragging();
    } catch (reason) {
      report(reason);
    }
  }, [report]);

  const startMiniQueueResize = useCallback((clientY: number) => {
    resizeDrag.current = { startY: clientY, startHeight: latest.current.queueHeight };
  }, []);

  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      const drag = resizeDrag.current;
      if (!drag || !latest.current.active || !latest.current.queueExpanded) return;
      const height = clampHeight(drag.startHeight + (event.clientY - drag.startY));
      latest.current.queueHeight = height;
      setQueueHeight(height);
      try {
        void ignoringFailure(nativeWindow().setSize(miniSize(height)), 'the next move of the drag tries again');
      } catch {
        // A resize that cannot be applied is dropped; the next move tries again.
      }
    };
    const onUp = () => {
      resizeDrag.current = null;
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
  }, []);

  return {
    miniPlayerActive: active,
    miniPinned: pinned,
    miniQueueExpanded: queueExpanded,
    miniQueueHeight: queueHeight,
    enterMiniPlayer,
    leaveMiniPlayer,
    toggleMiniPin,
    toggleMiniQueue,
    startWindowDrag,
    startMiniQueueResize,
  };
}

export type MiniPlayerControls = ReturnType<typeof useMiniPlayer>;
