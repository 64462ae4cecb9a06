import { firstInOrder } from './order';

describe('first in order', () => {
  // Items tie on the first letter; the order compares only that, so ties must keep their input order.
  const words = ['bq', 'ax', 'cz', 'ay', 'bw', 'az', 'ca', 'bb', 'ac'];
  const byFirstLetter = (a: string, b: string) => a.charCodeAt(0) - b.charCodeAt(0);
  it.each([0, 1, 2, 3, 5, 9, 20])('gives what a stable sort and a slice of %i give', (limit) => {
    expect(firstInOrder(words, byFirstLetter, limit)).toEqual([...words].sort(byFirstLetter).slice(0, limit));
  });
});
