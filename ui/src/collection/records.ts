// The physical-collection records as the server sends them, and the labels of their value sets.
import type { CollectionLookupMode } from '../types';

export type { CollectionLookupMode };
export type OwnedFormat = 'vinyl' | 'cd' | 'cassette' | 'digital';
export type ArchiveStatus = 'unknown' | 'not_archived' | 'partial' | 'archived';
export type ReleaseStatus = 'unresolved' | 'investigating' | 'probable' | 'confirmed';

export interface ReleaseTrack {
  position: string | null;
  title: string;
  durationSeconds: number | null;
}

export interface ReleaseCandidate {
  source: string;
  sourceId: string;
  sourceUrl: string | null;
  title: string | null;
  artist: string | null;
  year: number | null;
  country: string | null;
  formats: string[];
  catalogNumbers: string[];
  pressingIdentifiers: string[];
  trackCount: number | null;
  thumbUrl: string | null;
  tracks: ReleaseTrack[];
}

export interface LookupResult {
  barcode: string;
  lookupMode: CollectionLookupMode;
  status: 'found' | 'not_found' | 'failed';
  selected: ReleaseCandidate | null;
  candidates: ReleaseCandidate[];
  cached: boolean;
  fetchedAt: string;
  message: string | null;
}

/** The item's own summary of its release sits beside the full release it was saved from. */
export interface CollectionItem extends Omit<ReleaseCandidate, 'tracks'> {
  id: string;
  barcode: string | null;
  release: ReleaseCandidate;
  ownedFormat: OwnedFormat;
  archiveStatus: ArchiveStatus;
  releaseStatus: ReleaseStatus;
  shelfLocation: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface ItemPayload {
  barcode: string | null;
  release: ReleaseCandidate;
  ownedFormat: OwnedFormat;
  archiveStatus: ArchiveStatus;
  releaseStatus: ReleaseStatus;
  shelfLocation: string;
  notes: string;
}

export interface ItemsPage {
  items: CollectionItem[];
  total: number;
  limit: number;
  offset: number;
}

type Labels<T extends string> = readonly (readonly [T, string])[];

export const OWNED_FORMATS: Labels<OwnedFormat> = [
  ['vinyl', 'Vinyl'],
  ['cd', 'CD'],
  ['cassette', 'Cassette'],
  ['digital', 'Digital'],
];

export const ARCHIVE_STATUSES: Labels<ArchiveStatus> = [
  ['unknown', 'Unknown'],
  ['not_archived', 'Not archived'],
  ['partial', 'Partial'],
  ['archived', 'Archived'],
];

export const RELEASE_STATUSES: Labels<ReleaseStatus> = [
  ['unresolved', 'Unresolved'],
  ['investigating', 'Investigating'],
  ['probable', 'Probable'],
  ['confirmed', 'Confirmed'],
];

export const LOOKUP_MODES: Labels<CollectionLookupMode> = [
  ['discogs_first', 'Discogs, then MusicBrainz'],
  ['all', 'Discogs + MusicBrainz'],
  ['musicbrainz', 'MusicBrainz only'],
  ['discogs', 'Discogs only'],
];

export const PAGE_SIZES = [25, 50, 100, 200] as const;

const capitalized = (value: string) => value.charAt(0).toUpperCase() + value.slice(1);

/** Badge and summary labels; values the server may add later still read sensibly. */
export const formatLabel = (value: string) => (value === 'cd' ? 'CD' : capitalized(value));
export const archiveStatusLabel = (value: string) => (value === 'not_archived' ? 'Not archived' : capitalized(value));
export const releaseStatusLabel = capitalized;

export function lookupSourceLabel(mode: string): string {
  if (mode === 'musicbrainz') return 'MusicBrainz only';
  if (mode === 'discogs') return 'Discogs only';
  if (mode === 'all') return 'Discogs + MusicBrainz';
  return 'Discogs first';
}
