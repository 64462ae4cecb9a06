// Random picks from a list.

/**
 * `size` items of `list` drawn at random, in the order drawn (all of them, in order, where it holds no
 * more). A shuffle stopped after `size` places: only those places are drawn, and the few items moved out
 * of them are kept aside instead of copying a library's list to pick ten of it.
 */
export function randomSample<T>(list: readonly T[], size: number, random: () => number = Math.random): T[] {
  if (list.length <= size) return [...list];
  const moved = new Map<number, T>();
  const at = (place: number) => (moved.has(place) ? (moved.get(place) as T) : list[place]);
  const picked: T[] = [];
  for (let i = 0; i < size; i += 1) {
    const j = i + Math.floor(random() * (list.length - i));
    picked.push(at(j));
    moved.set(j, at(i));
  }
  return picked;
}

/** A generator of numbers in [0, 1) that gives the same sequence for the same seed (mulberry32). */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
