import type { SavedPlaylistRule } from '../types';
import { describePlaylistRule } from './playlistRules';

describe('playlist rules', () => {
  it.each([
    [{ year_from: 1990 }, 'Auto-updating · From 1990'],
    [{ year_from: 1990, year_to: 1990 }, 'Auto-updating · Year 1990'],
    [{ year_from: 1990, year_to: 1999 }, 'Auto-updating · 1990\u20131999'],
    [{}, 'Auto-updating'],
    [{ search: 'love', genre: 'hip_hop', vibe: 'lift', artist: 'Nova' }, 'Auto-updating · Search: love · Nova · Hip Hop · Lift'],
    [{ vibe: 'unknown-band' }, 'Auto-updating · unknown-band'],
  ])('describePlaylistRule(%j)', (fields, text) => {
    const rule: SavedPlaylistRule = {
      kind: 'filtered_library',
      search: null,
      artist: null,
      genre: null,
      vibe: null,
      year_from: null,
      year_to: null,
      ...fields,
    };
    expect(describePlaylistRule(rule)).toBe(text);
  });

  it('describes a rule of another kind', () => {
    expect(describePlaylistRule({ kind: 'other' })).toBe('Auto-updating playlist');
  });
});
