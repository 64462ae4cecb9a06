import { useEffect, useRef, useState } from 'react';

const dayKeyOf = (date: Date) => `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;

/** The local date as a key; changes once after each local midnight. */
export function useDayKey(): string {
  const [key, setKey] = useState(() => dayKeyOf(new Date()));
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout>;
    const arm = () => {
      const now = new Date();
      const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
      timer = setTimeout(() => {
        setKey(dayKeyOf(new Date()));
        arm();
      }, midnight.getTime() - now.getTime() + 1000);
    };
    arm();
    return () => clearTimeout(timer);
  }, []);
  return key;
}

/** A ref to attach and a flag that turns true, once and for good, when the element nears the viewport. */
export function useNearViewport<T extends Element>(enabled: boolean) {
  const ref = useRef<T | null>(null);
  const [near, setNear] = useState(!enabled);
  useEffect(() => {
    if (!enabled || near) return;
    if (typeof IntersectionObserver === 'undefined' || !ref.current) {
      setNear(true);
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          setNear(true);
          observer.disconnect();
        }
      },
      { rootMargin: '600px 0px' },
    );
    observer.observe(ref.current);
    return () => observer.disconnect();
  }, [enabled, near]);
  return { ref, near: near || !enabled };
}

const STEP_WAIT_MS = 1000;

/** Calls `work` when the page is idle (or after a while at the latest); returns a function that cancels it. */
function whenIdle(work: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(work, { timeout: STEP_WAIT_MS });
    return () => cancelIdleCallback(handle);
  }
  const timer = setTimeout(work, 0);
  return () => clearTimeout(timer);
}

/**
 * Runs a stepwise job to its end one step at a time in idle time, starting once the next frame has been
 * painted (or after a short wait where no frames come, as in a hidden window), so that the page stays
 * responsive meanwhile; returns a function that stops it.
 */
export function runAfterPaint<T>(job: Generator<void, T>, onDone: (value: T) => void, longestWaitMs = 250): () => void {
  let cancel = () => {};
  const step = () => {
    const next = job.next();
    if (next.done) onDone(next.value);
    else cancel = whenIdle(step);
  };
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    cancel();
    cancel = whenIdle(step);
  };
  const fallback = setTimeout(start, longestWaitMs);
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(start) : null;
  cancel = () => {
    clearTimeout(fallback);
    if (frame !== null) cancelAnimationFrame(frame);
  };
  return () => {
    started = true;
    cancel();
  };
}
