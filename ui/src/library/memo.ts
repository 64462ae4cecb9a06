/** A Map, or a WeakMap where the keys are objects. */
interface KeyedCache<K, V> {
  get(key: K): V | undefined;
  set(key: K, value: V): unknown;
}

/**
 * The value `compute` gives for `key`: worked out the first time it is asked for and kept in `cache` for
 * every later time (a value is never undefined). `compute` takes the key, so that callers pass a function
 * made once rather than a closure made for every call.
 */
export function memoizedIn<K, V>(cache: KeyedCache<K, V>, key: K, compute: (key: K) => V): V {
  let value = cache.get(key);
  if (value === undefined) {
    value = compute(key);
    cache.set(key, value);
  }
  return value;
}
