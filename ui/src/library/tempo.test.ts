import { bpmText, vibeForBpm } from './tempo';

describe('tempo', () => {
  it.each([
    [0, null, null],
    [-5, null, null],
    [null, null, null],
    [Number.NaN, null, null],
    [89.6, 'slowdown', '90'],
    [90, 'cruise', '90'],
    [144.9, 'energy', '145'],
    [145, 'chaos', '145'],
  ])('%s BPM → %s', (bpm, vibe, text) => {
    expect(vibeForBpm(bpm)?.key ?? null).toBe(vibe);
    expect(bpmText(bpm)).toBe(text);
  });
});
