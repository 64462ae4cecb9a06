import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';

const dayKeyOf = (date: Date) => `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;

/** The local date as a key; changes once after each local midnight. */
export function useDayKey(): string {
  const [key, setKey] = useState(() => dayKeyOf(new Date()));
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout>;
    const arm = () => {
      const now = new Date();
      const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
      timer = setTimeout(
        () => {
          setKey(dayKeyOf(new Date()));
          arm();
        },
        midnight.getTime() - now.getTime() + 1000,
      );
    };
    arm();
    return () => clearTimeout(timer);
  }, []);
  return key;
}

// One observer serves every element waiting to near the viewport: a page of the track list mounts dozens
// of covers at once, and each observer of its own costs an intersection pass.
const waitingForViewport = new Map<Element, () => void>();
let viewportObserver: IntersectionObserver | null = null;

function whenNearViewport(element: Element, onNear: () => void): () => void {
  viewportObserver ??= new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        const notify = entry.isIntersecting ? waitingForViewport.get(entry.target) : undefined;
        if (!notify) continue;
        waitingForViewport.delete(entry.target);
        viewportObserver?.unobserve(entry.target);
        notify();
      }
    },
    { rootMargin: '600px 0px' },
  );
  waitingForViewport.set(element, onNear);
  viewportObserver.observe(element);
  return () => {
    waitingForViewport.delete(element);
    viewportObserver?.unobserve(element);
  };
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
    return whenNearViewport(ref.current, () => setNear(true));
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
 * Calls `work` once, when the next frame begins (or after `longestWaitMs` where no frames come, as in a
 * hidden window); returns a function that cancels it.
 */
export function atNextFrame(work: () => void, longestWaitMs = 250): () => void {
  let called = false;
  const cancel = () => {
    called = true;
    clearTimeout(fallback);
    if (frame !== null) cancelAnimationFrame(frame);
  };
  const once = () => {
    if (called) return;
    cancel();
    work();
  };
  const fallback = setTimeout(once, longestWaitMs);
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(once) : null;
  return cancel;
}

/**
 * Runs a stepwise job to its end one step at a time in idle time, starting once the next frame has been
 * painted (or after a short wait where no frames come, as in a hidden window), so that the page stays
 * responsive meanwhile; returns a function that stops it.
 */
export function runAfterPaint<T>(job: Generator<void, T>, onDone: (value: T) => void, longestWaitMs = 250): () => void {
  const step = () => {
    const next = job.next();
    if (next.done) onDone(next.value);
    else cancel = whenIdle(step);
  };
  let cancel = atNextFrame(() => {
    cancel = whenIdle(step);
  }, longestWaitMs);
  return () => cancel();
}

function* eachStep(steps: readonly (() => unknown)[]): Generator<void, void> {
  for (const step of steps) {
    step();
    yield;
  }
}

/**
 * False until a frame drawn while `active` has been painted and `steps` have run, one per idle slice,
 * after it; true for good from then on. New steps (for a new value) start the wait anew until then.
 */
export function useAfterFirstPaint(active: boolean, steps: readonly (() => unknown)[]): boolean {
  const [done, setDone] = useState(false);
  useEffect(() => {
    if (!active || done) return;
    return runAfterPaint(eachStep(steps), () => setDone(true));
  }, [active, done, steps]);
  return done;
}

type Callback = (...args: never[]) => unknown;

/**
 * The named callbacks of `props` as functions that keep their identity from one drawing to the next and
 * call the latest ones, so that memoised children are not drawn anew for a parent's new closures. A
 * callback that is absent stays absent; the object changes only when that set changes.
 */
export function useStableCallbacks<P extends object, K extends keyof P & string>(props: P, names: readonly K[]): Pick<P, K> {
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const present = names.filter((name) => typeof props[name] === 'function').join(' ');
  return useMemo(() => {
    const entries = present
      .split(' ')
      .filter(Boolean)
      .map((name) => {
        const call = (...args: never[]) => (latest.current[name as K] as Callback)(...args);
        return [name, call];
      });
    return Object.fromEntries(entries) as Pick<P, K>;
  }, [present]);
}
