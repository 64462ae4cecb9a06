// Albums: the key that groups tracks into an album, album badges and offline availability.
import type { Track } from '../types';
import { perTrack } from './perTrack';
import { parseSourceTags, sourceTagShortLabel } from './sourceTags';

const DISC_FOLDER = /^(?:(?:cd|disc|disk|lp)\s*[-_. ]?\s*\d+|side\s*[-_. ]?\s*[a-z])$/i;
export const isDiscFolder = (name: string) => DISC_FOLDER.test(name);

function albumFolder(track: Track): string {
  const path = track.relative_path ?? track.path;
  const folder = plainFolderOf(path) ?? splitFolderOf(path);
  const lastSeparator = folder.lastIndexOf('/');
  return lastSeparator >= 0 && isDiscFolder(folder.slice(lastSeparator + 1)) ? folder.slice(0, lastSeparator) : folder;
}

/** Where the folder part of a path of single "/" separators starts and ends; null for any other path. */
function plainFolderBounds(path: string): { start: number; end: number } | null {
  if (path.includes('\\') || path.includes('//') || path.endsWith('/')) return null;
  return { start: path.startsWith('/') ? 1 : 0, end: path.lastIndexOf('/') };
}

/** The folder part of a path of single "/" separators, or null for any other path. */
function plainFolderOf(path: string): string | null {
  const folder = plainFolderBounds(path);
  if (folder === null) return null;
  return folder.end < folder.start ? '' : path.slice(folder.start, folder.end);
}

function splitFolderOf(path: string): string {
  const pieces = path.split(/[/\\]+/).filter((piece) => piece !== '');
  return pieces.slice(0, -1).join('/');
}

export function albumDiscriminator(track: Track): string {
  if (track.album_id) return `backend:${track.album_id}`;
  const folder = albumFolder(track);
  if (folder !== '') return `folder:${folder.toLowerCase()}`;
  const tags = parseSourceTags(track.source_tags);
  if (tags.length) return `source:${tags.map((tag) => tag.key).join('+')}`;
  if (track.is_vinyl_rip) return 'source:vinyl-rip';
  return '';
}

export const albumArtistOf = (track: Track): string | null => track.album_artist ?? track.artist;

/** The key that groups a track into its album; null for a track without an album name. */
export const albumKeyOf = (track: Track): string | null =>
  track.album ? `${track.album}\0${albumArtistOf(track) ?? ''}\0${albumDiscriminator(track)}` : null;

export const albumKeyOfTrack = perTrack(albumKeyOf);

/** The folder part of a path of single "/" separators with its closing "/", when it is not empty; else null. */
function plainFolderPrefix(path: string): string | null {
  const folder = plainFolderBounds(path);
  return folder !== null && folder.end > folder.start ? path.slice(0, folder.end + 1) : null;
}

/**
 * Tells, for each track of a list in turn, whether it is known to group into the album of the track before
 * it, judged from what the key is made of without making it: a library lists an album's tracks together,
 * so a track is most often in its predecessor's album. False means only "not known": the key is then
 * worked out. A path that starts with its predecessor's folder is checked only past it.
 */
export class AlbumNeighbours {
  private previous: Track | null = null;
  private previousFolder: string | null = null;

  inAlbumOfPrevious(track: Track): boolean {
    const previous = this.previous;
    const path = track.relative_path ?? track.path;
    const end = path.lastIndexOf('/');
    const known = this.previousFolder;
    const sameFolder =
      known !== null && end === known.length - 1 && end < path.length - 1 && path.startsWith(known) && !path.includes('\\', end);
    this.previous = track;
    this.previousFolder = sameFolder ? known : plainFolderPrefix(path);
    if (!previous || !track.album || track.album !== previous.album || albumArtistOf(track) !== albumArtistOf(previous)) return false;
    if (track.album_id || previous.album_id) return track.album_id === previous.album_id;
    return sameFolder;
  }
}

export const albumKeyTitle = (key: string) => key.split('\0')[0];
export const albumKeyDiscriminator = (key: string) => key.split('\0')[2] ?? '';

export type OfflineAvailability = 'none' | 'partial' | 'full';

export function offlineAvailability(downloaded: number, total: number): OfflineAvailability {
  if (downloaded <= 0 || total <= 0) return 'none';
  return downloaded < total ? 'partial' : 'full';
}

const LOSSLESS_FORMATS = new Set(['FLAC', 'ALAC', 'WAV', 'AIFF', 'AIF']);
const SOURCE_BADGES = new Set(['vinyl', 'cd', 'digital']);

class BadgeList {
  readonly items: string[] = [];
  add(value: string) {
    const text = value.trim().replace(/\s+/g, ' ');
    const lower = text.toLowerCase();
    if (text !== '' && !this.items.some((item) => item.toLowerCase() === lower)) this.items.push(text);
  }
}

export function albumBadgeKeys(tracks: readonly Track[]): string[] {
  const source = new BadgeList();
  const quality = new BadgeList();
  const other = new BadgeList();
  for (const track of tracks) {
    for (const tag of parseSourceTags(track.source_tags)) {
      const label = sourceTagShortLabel(tag.key);
      (SOURCE_BADGES.has(label.toLowerCase()) ? source : other).add(label);
    }
    if (track.is_vinyl_rip) source.add('vinyl');
  }
  const lossless = (t: Track) => LOSSLESS_FORMATS.has((t.format ?? '').trim().toUpperCase());
  const hiRes = (t: Track) => (t.sample_rate ?? 0) > 48000 || (t.bit_depth ?? 0) > 16;
  if (tracks.length > 0 && tracks.every(lossless)) quality.add(tracks.some(hiRes) ? 'hi-res-lossless' : 'lossless');
  return [...source.items, ...quality.items, ...other.items];
}
