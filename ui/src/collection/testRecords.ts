// Small builders for collection records used by the collection tests.
import type { CollectionItem, LookupResult, ReleaseCandidate } from './records';

export function makeCandidate(overrides: Partial<ReleaseCandidate> & { sourceId: string }): ReleaseCandidate {
  return {
    source: 'discogs',
    sourceUrl: null,
    title: `Release ${overrides.sourceId}`,
    artist: 'Nora Vale',
    year: null,
    country: null,
    formats: [],
    catalogNumbers: [],
    pressingIdentifiers: [],
    trackCount: null,
    thumbUrl: null,
    tracks: [],
    ...overrides,
  };
}

export function makeLookup(candidates: ReleaseCandidate[], overrides: Partial<LookupResult> = {}): LookupResult {
  return {
    barcode: '602537531826',
    lookupMode: 'discogs_first',
    status: candidates.length > 0 ? 'found' : 'not_found',
    selected: candidates[0] ?? null,
    candidates,
    cached: false,
    fetchedAt: '2026-03-01T10:00:00Z',
    message: null,
    ...overrides,
  };
}

export function makeItem(overrides: Partial<CollectionItem> & { id: string }): CollectionItem {
  const release = overrides.release ?? makeCandidate({ sourceId: `r-${overrides.id}` });
  const { tracks: _tracks, ...summary } = release;
  return {
    ...summary,
    barcode: null,
    release,
    ownedFormat: 'vinyl',
    archiveStatus: 'unknown',
    releaseStatus: 'unresolved',
    shelfLocation: null,
    notes: null,
    createdAt: '2026-03-01T10:00:00Z',
    updatedAt: '2026-03-01T10:00:00Z',
    ...overrides,
  };
}
