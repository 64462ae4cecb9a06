import { randomSample, seededRandom } from './sampling';

describe('randomSample', () => {
  const list = Array.from({ length: 10 }, (_, i) => i);

  it('draws the asked number of distinct items, or the whole list in order where it is no longer', () => {
    const random = seededRandom(7);
    for (let n = 0; n < 50; n += 1) {
      const drawn = randomSample(list, 3, random);
      expect(drawn).toHaveLength(3);
      expect(new Set(drawn).size).toBe(3);
      for (const item of drawn) expect(list).toContain(item);
    }
    expect(randomSample(list, 10, random)).toEqual(list);
    expect(randomSample(list.slice(0, 2), 5, random)).toEqual([0, 1]);
  });

  it('gives every item the same chance, the first and last places included', () => {
    const random = seededRandom(42);
    const times = new Array<number>(list.length).fill(0);
    for (let n = 0; n < 3000; n += 1) for (const item of randomSample(list, 3, random)) times[item] += 1;
    // 900 expected for each; a place never drawn, or drawn twice as often, falls far outside.
    for (const count of times) {
      expect(count).toBeGreaterThan(750);
      expect(count).toBeLessThan(1050);
    }
  });
});
