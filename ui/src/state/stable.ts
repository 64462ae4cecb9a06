// Objects of callbacks and values that keep their identity while their fields do, for memoised children.
import { useLayoutEffect, useRef } from 'react';

export function shallowEqual<T extends object>(a: T, b: T): boolean {
  if (a === b) return true;
  const keys = Object.keys(a) as (keyof T)[];
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
}

/** `value`, or the object given at an earlier drawing while every field of it is the same. */
export function useShallowStable<T extends object>(value: T): T {
  const kept = useRef(value);
  if (!shallowEqual(kept.current, value)) kept.current = value;
  return kept.current;
}

/** A ref that holds the value of the latest drawing, for callbacks made once that must call the latest values. */
export function useLatest<T>(value: T): { readonly current: T } {
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
  });
  return latest;
}
