// What the collection screen derives from its state: candidate choice, paging, labels, search matching
// and the texts of its answers and failures.
import { formatDuration, formatStoredTime, joinPresent } from '../library/format';
import type { CollectionItem, LookupResult, ReleaseCandidate } from './records';

const UNKNOWN_COUNTRY = 'Unknown country';
export const UNKNOWN_ARTIST = 'Unknown artist';
export const UNTITLED_RELEASE = 'Untitled release';

export const candidateKey = (candidate: ReleaseCandidate) => `${candidate.source}:${candidate.sourceId}`;

const candidateCountry = (candidate: ReleaseCandidate) => candidate.country?.trim() || UNKNOWN_COUNTRY;

export function lookupCountries(lookup: LookupResult | null): string[] {
  const countries = new Set((lookup?.candidates ?? []).map(candidateCountry));
  return [...countries].sort((a, b) => a.localeCompare(b));
}

export function visibleCandidates(lookup: LookupResult | null, countryFilter: string): ReleaseCandidate[] {
  const candidates = lookup?.candidates ?? [];
  return countryFilter === 'all' ? candidates : candidates.filter((candidate) => candidateCountry(candidate) === countryFilter);
}

function shownCandidate(visible: ReleaseCandidate[], selectedKey: string | null): ReleaseCandidate | null {
  return visible.find((candidate) => candidateKey(candidate) === selectedKey) ?? visible[0] ?? null;
}

/** The release card's candidate; an answer that names its pick without listing candidates still shows it. */
export function shownRelease(lookup: LookupResult | null, countryFilter: string, selectedKey: string | null): ReleaseCandidate | null {
  const picked = shownCandidate(visibleCandidates(lookup, countryFilter), selectedKey);
  return picked ?? (lookup && lookup.candidates.length === 0 ? lookup.selected : null);
}

/** The chosen candidate of the whole lookup, else the lookup's own pick. */
export function releaseToSave(lookup: LookupResult | null, selectedKey: string | null): ReleaseCandidate | null {
  if (!lookup) return null;
  return lookup.candidates.find((candidate) => candidateKey(candidate) === selectedKey) ?? lookup.selected ?? null;
}

/** The key that stays chosen after the visible candidates changed. */
export function keptCandidateKey(visible: ReleaseCandidate[], selectedKey: string | null): string | null {
  if (visible.length === 0) return null;
  if (selectedKey !== null && visible.some((candidate) => candidateKey(candidate) === selectedKey)) return selectedKey;
  return candidateKey(visible[0]);
}

export const candidateTrackCount = (candidate: ReleaseCandidate) => candidate.trackCount ?? candidate.tracks?.length ?? 0;

export function candidateLabel(candidate: ReleaseCandidate): string {
  const details = joinPresent([
    candidate.country,
    candidate.year == null ? null : String(candidate.year),
    candidate.catalogNumbers.length > 0 ? `Cat# ${candidate.catalogNumbers.slice(0, 2).join(', ')}` : null,
    candidate.formats.length > 0 ? candidate.formats.slice(0, 3).join(' / ') : null,
    `${candidateTrackCount(candidate)} tracks`,
    `${candidate.source} ${candidate.sourceId}`,
  ]);
  return `${candidate.artist || UNKNOWN_ARTIST} - ${candidate.title || UNTITLED_RELEASE} (${details})`;
}

export const releaseTrackDuration = (seconds: number | null | undefined) =>
  seconds != null && seconds > 0 ? formatDuration(seconds) : '-';

export function formatLookupTime(text: string | null | undefined): string {
  if (!text) return 'Never';
  return formatStoredTime(text) ?? text;
}

// ---- Paging ----

export const pageCount = (total: number, pageSize: number) => Math.max(1, Math.ceil(total / pageSize));

export function shownRange(total: number, page: number, pageSize: number, shown: number): [number, number] {
  if (total === 0) return [0, 0];
  const first = (page - 1) * pageSize + 1;
  return [first, Math.min(total, first + shown - 1)];
}

export function listCountText(total: number, range: [number, number], searching: boolean): string {
  if (total > 0) {
    const noun = searching ? (total === 1 ? 'match' : 'matches') : total === 1 ? 'item' : 'items';
    return `${range[0]}-${range[1]} of ${total} ${noun}`;
  }
  return searching ? '0 matches' : '0 items';
}

// ---- Search ----

/** Accents fold away, so "o" finds "ö". */
const foldText = (text: string) =>
  text
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .trim();

export const searchTokens = (search: string) => foldText(search).split(/\s+/).filter(Boolean);

export function itemMatches(item: CollectionItem, tokens: string[]): boolean {
  const text = foldText(
    [item.title, item.artist, item.release?.title, item.release?.artist].filter((part): part is string => Boolean(part)).join(' '),
  );
  return tokens.every((token) => text.includes(token));
}

// ---- Barcodes ----

/** Barcodes the editor may look up for release choices. */
export const isEditableBarcode = (barcode: string | null | undefined) => /^\d{8,18}$/.test(barcode ?? '');

// ---- Answers and failures ----

export type FeedbackTone = 'success' | 'info' | 'error';
export interface Feedback {
  tone: FeedbackTone;
  message: string;
}

export function lookupFeedback(result: LookupResult): Feedback {
  if (result.status === 'found') {
    const count = result.candidates.length;
    return {
      tone: 'success',
      message: `${result.cached ? 'Loaded cached' : 'Found'} ${count} release candidate${count === 1 ? '' : 's'} for ${result.barcode}.`,
    };
  }
  const message = result.message || 'No release found for this barcode.';
  return { tone: result.status === 'not_found' ? 'info' : 'error', message };
}

export const itemTitleText = (item: Pick<CollectionItem, 'artist' | 'title'>) =>
  `${item.artist || UNKNOWN_ARTIST} - ${item.title || UNTITLED_RELEASE}`;

const GENERIC_OBJECT_TEXT = '[object Object]';
const HTML_SERVER_MESSAGE = / Server message: \s*<[\s\S]*$/;

/** A failure as a sentence: an error's message, a text, or the fallback; markup a proxy sent is left out. */
export function errorMessageOr(reason: unknown, fallback: string): string {
  let text = '';
  if (reason instanceof Error && reason.message.trim()) text = reason.message;
  else if (typeof reason === 'string' && reason.trim()) text = reason;
  else if (reason != null && typeof reason !== 'object') text = String(reason);
  else if (reason != null) {
    const shown = String(reason);
    if (shown.trim() && shown !== GENERIC_OBJECT_TEXT) text = shown;
  }
  return text.trim() ? text.replace(HTML_SERVER_MESSAGE, '') : fallback;
}
