// Covers, artist pictures and descriptions fetched from the native side and kept for the page's life.
// Every key is asked for at most once at a time, covers and artist pictures at most four at a time.
import { NativeBridge } from '../bridge/nativeBridge';
import type { AlbumInfo, ArtistInfo } from '../types';

// ---------------------------------------------------------------- limiter

export type Limiter = <T>(task: () => Promise<T>) => Promise<T>;

/** A first-in first-out queue that runs at most `limit` tasks at once. */
export function createLimiter(limit: number): Limiter {
  const queue: (() => void)[] = [];
  let running = 0;
  const drain = () => {
    while (running < limit && queue.length > 0) {
      running += 1;
      queue.shift()!();
    }
  };
  return (task) =>
    new Promise((resolve, reject) => {
      queue.push(() => {
        let settled: Promise<unknown>;
        try {
          settled = task().then(resolve, reject);
        } catch (error) {
          reject(error);
          settled = Promise.resolve();
        }
        void settled.finally(() => {
          running = Math.max(0, running - 1);
          drain();
        });
      });
      drain();
    });
}

const coverLimiter = createLimiter(4);
const artistImageLimiter = createLimiter(4);

// ---------------------------------------------------------------- stores

export const coverArtCache = new Map<string, string | null>();
const coverArtPending = new Map<string, Promise<string | null>>();
export const artistImageCache = new Map<string, string | null>();
const artistImagePending = new Map<string, Promise<string | null>>();
export const artistImagePeekCache = new Map<string, string | null>();
const artistImagePeekPending = new Map<string, Promise<string | null>>();
const artistImageAutoRefreshed = new Set<string>();
export const artistInfoCache = new Map<string, ArtistInfo | null>();
const artistInfoPending = new Map<string, Promise<ArtistInfo | null>>();
const artistInfoAutoRefreshed = new Set<string>();
export const albumInfoCache = new Map<string, AlbumInfo | null>();
const albumInfoPending = new Map<string, Promise<AlbumInfo | null>>();
const albumInfoAutoRefreshed = new Set<string>();

export const albumInfoKey = (album: string, artist: string | null | undefined) => `${album.toLowerCase()}|${(artist ?? '').toLowerCase()}`;

const autoRefreshName = (name: string) => name.trim().toLowerCase();

/** The cached value, or one shared lookup per key; `load` decides what a failure leaves in the cache. */
function cachedLookup<T>(
  cache: Map<string, T | null>,
  pending: Map<string, Promise<T | null>>,
  key: string,
  load: () => Promise<T | null>,
): Promise<T | null> {
  if (cache.has(key)) return Promise.resolve(cache.get(key) ?? null);
  const inFlight = pending.get(key);
  if (inFlight) return inFlight;
  const lookup = load().finally(() => pending.delete(key));
  pending.set(key, lookup);
  return lookup;
}

// ---------------------------------------------------------------- loaders

export function loadCoverArt(trackPath: string): Promise<string | null> {
  return cachedLookup(coverArtCache, coverArtPending, trackPath, () =>
    coverLimiter(() => NativeBridge.getCoverArt(trackPath)).then(
      (cover) => remember(coverArtCache, trackPath, cover?.data_url ?? null),
      () => remember(coverArtCache, trackPath, null),
    ),
  );
}

function remember<T>(cache: Map<string, T | null>, key: string, value: T | null): T | null {
  cache.set(key, value);
  return value;
}

/** Stores a picture for both the full and the cache-only lookups. */
export const rememberImage = (name: string, url: string | null) => {
  artistImageCache.set(name, url);
  artistImagePeekCache.set(name, url);
  return url;
};

export function loadArtistImage(name: string): Promise<string | null> {
  return cachedLookup(artistImageCache, artistImagePending, name, () =>
    artistImageLimiter(() => NativeBridge.getArtistImage(name)).then(
      (image) => rememberImage(name, image?.url ?? null),
      () => remember(artistImageCache, name, null),
    ),
  );
}

/** A cache-only lookup: never asks the outside world for a picture. */
export function loadArtistImagePeek(name: string): Promise<string | null> {
  return cachedLookup(artistImagePeekCache, artistImagePeekPending, name, () =>
    artistImageLimiter(() => NativeBridge.peekArtistImage(name)).then(
      (image) => rememberImage(name, image?.url ?? null),
      () => remember(artistImagePeekCache, name, null),
    ),
  );
}

/** A failed artist lookup is not remembered, so the next use asks again. */
export function loadArtistInfo(name: string): Promise<ArtistInfo | null> {
  return cachedLookup(artistInfoCache, artistInfoPending, name, () =>
    NativeBridge.getArtistInfo(name).then(
      (info) => remember(artistInfoCache, name, info ?? null),
      () => null,
    ),
  );
}

export function loadAlbumInfo(album: string, artist: string | null): Promise<AlbumInfo | null> {
  const key = albumInfoKey(album, artist);
  return cachedLookup(albumInfoCache, albumInfoPending, key, () =>
    NativeBridge.getAlbumInfo(album, artist).then(
      (info) => remember(albumInfoCache, key, info ?? null),
      () => remember(albumInfoCache, key, null),
    ),
  );
}

/** Sets the "cb" query value of a web address so the web view fetches the picture afresh. */
export function withCacheBuster(url: string | null): string | null {
  if (url === null || !/^https?:/i.test(url)) return url;
  try {
    const parsed = new URL(url);
    parsed.searchParams.set('cb', String(Date.now()));
    return parsed.toString();
  } catch {
    return url;
  }
}

// ---------------------------------------------------------------- auto-refresh bookkeeping

/** True the first time a name (or album key) is offered for an automatic refresh in this page's life. */
export const claimArtistImageAutoRefresh = (name: string) => claimOnce(artistImageAutoRefreshed, autoRefreshName(name));
export const claimArtistInfoAutoRefresh = (name: string) => claimOnce(artistInfoAutoRefreshed, autoRefreshName(name));
export const claimAlbumInfoAutoRefresh = (key: string) => claimOnce(albumInfoAutoRefreshed, key);

function claimOnce(claimed: Set<string>, key: string): boolean {
  if (key === '' || claimed.has(key)) return false;
  claimed.add(key);
  return true;
}

export function forgetArtistImage(name: string): void {
  artistImageCache.delete(name);
  artistImagePending.delete(name);
  artistImagePeekCache.delete(name);
  artistImagePeekPending.delete(name);
}

export function forgetArtistInfo(name: string): void {
  artistInfoCache.delete(name);
  artistInfoPending.delete(name);
}

export function forgetAlbumInfo(key: string): void {
  albumInfoCache.delete(key);
  albumInfoPending.delete(key);
}
