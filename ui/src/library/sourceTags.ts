// Source tags (how a recording was obtained): stable keys and short labels.
import { memoizedIn } from './memo';

export interface SourceTagEntry {
  key: string;
  label: string;
}

export const CANONICAL_SOURCE_TAGS = ['vinyl-rip', 'cd-rip', 'digital-purchase', 'live', 'explicit'];

const SOURCE_TAG_ALIASES: Record<string, string> = {
  vinyl: 'vinyl-rip',
  'vinyl-rip': 'vinyl-rip',
  needledrop: 'vinyl-rip',
  'needle-drop': 'vinyl-rip',
  cd: 'cd-rip',
  'cd-rip': 'cd-rip',
  digital: 'digital-purchase',
  download: 'digital-purchase',
  'digital-download': 'digital-purchase',
  'digital-purchase': 'digital-purchase',
  live: 'live',
  'live-release': 'live',
  'live-album': 'live',
  explicit: 'explicit',
  'explicit-content': 'explicit',
  'parental-advisory': 'explicit',
};

// Libraries repeat a handful of tag spellings, so each distinct text is normalised once.
const normalizedSourceTags = new Map<string, string | null>();

export function normalizeSourceTag(text: string | null | undefined): string | null {
  if (text == null) return null;
  return memoizedIn(normalizedSourceTags, text, normalizeSourceTagText);
}

function normalizeSourceTagText(text: string): string | null {
  const tag = text
    .trim()
    .toLowerCase()
    .replace(/[\u2010\u2011\u2013\u2014_\s]+/g, '-')
    .replace(/-+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
  if (tag === '') return null;
  return SOURCE_TAG_ALIASES[tag] ?? tag;
}

// Libraries repeat a few tag lists over thousands of records, so each distinct list is parsed once.
const parsedSourceTagLists = new Map<string, SourceTagEntry[]>();
const NO_SOURCE_TAGS: SourceTagEntry[] = [];

export function parseSourceTags(field: readonly string[] | string | null | undefined): SourceTagEntry[] {
  if (field == null || field.length === 0) return NO_SOURCE_TAGS;
  if (typeof field === 'string') return parseSourceTagPieces(field.split(/[;,/|\n]/));
  return memoizedIn(parsedSourceTagLists, JSON.stringify(field), () => parseSourceTagPieces(field));
}

function parseSourceTagPieces(pieces: readonly string[]): SourceTagEntry[] {
  const seen = new Set<string>();
  const entries: SourceTagEntry[] = [];
  for (const piece of pieces) {
    const key = normalizeSourceTag(piece);
    if (key === null || seen.has(key)) continue;
    seen.add(key);
    entries.push({ key, label: key });
  }
  return entries;
}

export const sourceTagsOfField = (field: readonly string[] | string | null | undefined) => parseSourceTags(field).map((e) => e.label);

const SOURCE_TAG_SHORT: Record<string, string> = { 'vinyl-rip': 'vinyl', 'cd-rip': 'cd', 'digital-purchase': 'digital' };
export const sourceTagShortLabel = (key: string) => SOURCE_TAG_SHORT[key] ?? key;
