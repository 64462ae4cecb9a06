// Orders of items, and the first few items in an order without sorting the rest.

export type Order<T> = (a: T, b: T) => number;

/** The first of `orders` that tells two items apart. */
export const chain =
  <T>(...orders: Order<T>[]): Order<T> =>
  (a, b) => {
    for (const order of orders) {
      const result = order(a, b);
      if (result !== 0) return result;
    }
    return 0;
  };

/**
 * The first `limit` items in the order, as a stable sort followed by a slice would give them, without
 * sorting the rest: a long history only needs its top few.
 */
export function firstInOrder<T>(items: readonly T[], order: Order<T>, limit: number): T[] {
  const kept: T[] = [];
  for (const item of items) {
    if (kept.length === limit && (limit === 0 || order(item, kept[limit - 1]) >= 0)) continue;
    kept.splice(placeAfterEquals(kept, item, order), 0, item);
    if (kept.length > limit) kept.pop();
  }
  return kept;
}

/** Where `item` goes in the ordered `items`: after every one that does not come later, so equal ones keep their first-seen order. */
export function placeAfterEquals<T>(items: readonly T[], item: T, order: Order<T>): number {
  let low = 0;
  let high = items.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (order(item, items[middle]) < 0) high = middle;
    else low = middle + 1;
  }
  return low;
}
