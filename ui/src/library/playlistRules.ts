// Saved playlists: manual or rule-based, and how a rule is described.
import type { SavedPlaylist, SavedPlaylistRule } from '../types';
import { joinPresent, yearRangeLabel } from './format';
import { genreLabel, normalizeGenreKey } from './genres';
import { vibeLabelOfKey } from './tempo';

export function describePlaylistRule(rule: SavedPlaylistRule | { kind: string }): string {
  if (rule.kind !== 'filtered_library') return 'Auto-updating playlist';
  const { search, artist, genre, vibe, year_from, year_to } = rule as SavedPlaylistRule;
  const genreKey = genre ? normalizeGenreKey(genre) : null;
  const parts = [
    search ? `Search: ${search}` : null,
    artist || null,
    genre ? genreLabel(genreKey ?? genre) : null,
    vibe ? vibeLabelOfKey(vibe) : null,
    yearRangeLabel(year_from == null ? 'all' : String(year_from), year_to == null ? 'all' : String(year_to)),
  ];
  const described = joinPresent(parts);
  return described ? `Auto-updating · ${described}` : 'Auto-updating';
}

export const isManualPlaylist = (playlist: SavedPlaylist | null | undefined) => !playlist || !playlist.rule;
