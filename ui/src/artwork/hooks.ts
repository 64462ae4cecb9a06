// Hooks over the artwork and information caches: each drops answers that arrive after its key changed.
import { useCallback, useEffect, useState } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import type { AlbumInfo, ArtistInfo } from '../types';
import {
  albumInfoCache,
  albumInfoKey,
  artistImageCache,
  artistImagePeekCache,
  artistInfoCache,
  claimAlbumInfoAutoRefresh,
  claimArtistImageAutoRefresh,
  claimArtistInfoAutoRefresh,
  coverArtCache,
  forgetAlbumInfo,
  forgetArtistImage,
  forgetArtistInfo,
  loadAlbumInfo,
  loadArtistImage,
  loadArtistImagePeek,
  loadArtistInfo,
  loadCoverArt,
  rememberImage,
  withCacheBuster,
} from './artworkCache';

const IDLE_TIMEOUT_MS = 1000;
const IDLE_FALLBACK_MS = 90;

/** Runs the task now, or in idle time when deferred; returns the cancel operation. */
function schedule(task: () => void, defer: boolean): () => void {
  if (!defer) {
    task();
    return () => undefined;
  }
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(task, { timeout: IDLE_TIMEOUT_MS });
    return () => window.cancelIdleCallback(handle);
  }
  const timer = setTimeout(task, IDLE_FALLBACK_MS);
  return () => clearTimeout(timer);
}

export interface ArtworkOptions {
  cacheOnly?: boolean;
  defer?: boolean;
  enabled?: boolean;
}

export function useCoverArt(
  trackPath: string | null | undefined,
  { cacheOnly = false, defer = false, enabled = true }: ArtworkOptions = {},
) {
  const path = trackPath ?? null;
  const [state, setState] = useState(() => ({ path, url: path !== null ? (coverArtCache.get(path) ?? null) : null }));
  useEffect(() => {
    // Keeps the state it already has: a page of new rows mounts dozens of covers, mostly known ones, and
    // a fresh state object for each would draw every one of them twice.
    const show = (url: string | null) => setState((shown) => (shown.path === path && shown.url === url ? shown : { path, url }));
    if (path === null) return show(null);
    if (coverArtCache.has(path)) return show(coverArtCache.get(path) ?? null);
    show(null);
    if (!enabled || cacheOnly) return;
    let cancelled = false;
    const cancelSchedule = schedule(() => {
      void loadCoverArt(path).then((url) => !cancelled && show(url));
    }, defer);
    return () => {
      cancelled = true;
      cancelSchedule();
    };
  }, [path, cacheOnly, defer, enabled]);
  // Never show the previous track's cover under a new path.
  return state.path === path ? state.url : null;
}

interface LookupState<T> {
  value: T | null;
  loading: boolean;
  retrying: boolean;
}

const settledState = <T>(value: T | null = null): LookupState<T> => ({ value, loading: false, retrying: false });
const initialState = <T>(cache: Map<string, T | null>, key: string | null): LookupState<T> =>
  key === null ? settledState() : cache.has(key) ? settledState(cache.get(key) ?? null) : { value: null, loading: true, retrying: false };

export interface ArtistImageOptions extends ArtworkOptions {
  autoRefreshOnMiss?: boolean;
}

export function useArtistImage(
  artistName: string | null | undefined,
  { cacheOnly = false, defer = false, enabled = true, autoRefreshOnMiss = false }: ArtistImageOptions = {},
) {
  const name = artistName ?? null;
  const cache = cacheOnly ? artistImagePeekCache : artistImageCache;
  const [state, setState] = useState<LookupState<string>>(() => initialState(cache, name));
  const [shownName, setShownName] = useState(name);

  useEffect(() => {
    setShownName(name);
    if (name === null) return setState(settledState());
    if (cache.has(name)) return setState(settledState(cache.get(name) ?? null));
    if (!enabled) return setState(settledState());
    setState((s) => ({ ...s, loading: true }));
    let cancelled = false;
    const load = cacheOnly ? loadArtistImagePeek : loadArtistImage;
    const cancelSchedule = schedule(() => {
      void load(name).then((url) => !cancelled && setState(settledState(url)));
    }, defer);
    return () => {
      cancelled = true;
      cancelSchedule();
    };
  }, [name, cache, cacheOnly, defer, enabled]);

  const nameRef = useLatest(name);
  /** Asks past the caches and shows the answer unless the name has changed meanwhile. */
  const fetchFresh = useCallback(
    (request: (name: string) => Promise<{ url: string } | null>, retrying: boolean, bust: boolean) => {
      if (name === null) return;
      const isCurrent = () => nameRef.current === name;
      setState((s) => ({ ...s, loading: true, retrying }));
      request(name).then(
        (image) => {
          const url = rememberImage(name, bust ? withCacheBuster(image?.url ?? null) : (image?.url ?? null));
          if (isCurrent()) setState(settledState(url));
        },
        () => isCurrent() && setState((s) => settledState(s.value)),
      );
    },
    [name, nameRef],
  );

  const ready = name !== null && shownName === name && !state.loading && !state.retrying;
  useEffect(() => {
    if (!ready || !enabled || cacheOnly || !autoRefreshOnMiss || state.value !== null) return;
    if (claimArtistImageAutoRefresh(name)) fetchFresh(NativeBridge.refreshArtistImage, true, false);
  }, [ready, enabled, cacheOnly, autoRefreshOnMiss, state.value, name, fetchFresh]);

  const retry = useCallback(() => {
    if (name === null) return;
    forgetArtistImage(name);
    fetchFresh(NativeBridge.refreshArtistImage, true, true);
  }, [name, fetchFresh]);
  const reload = useCallback(() => {
    if (name === null) return;
    forgetArtistImage(name);
    fetchFresh(NativeBridge.getArtistImage, false, false);
  }, [name, fetchFresh]);

  return { url: state.value, loading: state.loading, retrying: state.retrying, retry, reload };
}

interface InfoSource<T> {
  key: string | null;
  cache: Map<string, T | null>;
  load(): Promise<T | null>;
  refresh(): Promise<T | null>;
  claimAutoRefresh(): boolean;
  forget(): void;
  /** What a failed retry shows: the previous value, or nothing. */
  keepOnRetryFailure: boolean;
}

/** The shared logic of the artist and album descriptions. */
function useInfoLookup<T>(source: InfoSource<T>, autoRefreshOnMiss: boolean) {
  const { key, cache } = source;
  const [state, setState] = useState<LookupState<T>>(() => initialState(cache, key));
  const [shownKey, setShownKey] = useState(key);
  const latest = useLatest(source);

  useEffect(() => {
    setShownKey(key);
    if (key === null) return setState(settledState());
    if (cache.has(key)) return setState(settledState(cache.get(key) ?? null));
    setState((s) => ({ ...s, loading: true }));
    let cancelled = false;
    void latest.current.load().then((value) => !cancelled && setState(settledState(value)));
    return () => {
      cancelled = true;
    };
  }, [key, cache, latest]);

  /** Asks past the cache and shows the answer unless the key has changed meanwhile. */
  const refresh = useCallback(
    (keepOnFailure: boolean) => {
      const { refresh: request, cache: store, key: forKey } = latest.current;
      if (forKey === null) return;
      const isCurrent = () => latest.current.key === forKey;
      setState((s) => ({ ...s, loading: true, retrying: true }));
      request().then(
        (value) => {
          store.set(forKey, value ?? null);
          if (isCurrent()) setState(settledState(value ?? null));
        },
        () => isCurrent() && setState((s) => settledState(keepOnFailure ? s.value : null)),
      );
    },
    [latest],
  );

  const ready = key !== null && shownKey === key && !state.loading && !state.retrying;
  useEffect(() => {
    if (ready && autoRefreshOnMiss && state.value === null && latest.current.claimAutoRefresh()) refresh(true);
  }, [ready, autoRefreshOnMiss, state.value, latest, refresh]);

  const retry = useCallback(() => {
    latest.current.forget();
    refresh(latest.current.keepOnRetryFailure);
  }, [latest, refresh]);

  return { info: state.value, loading: state.loading, retrying: state.retrying, retry };
}

function useLatest<T>(value: T) {
  const [ref] = useState(() => ({ current: value }));
  ref.current = value;
  return ref;
}

export function useArtistInfo(artistName: string | null | undefined, { autoRefreshOnMiss = false } = {}) {
  const name = artistName ?? null;
  return useInfoLookup<ArtistInfo>(
    {
      key: name,
      cache: artistInfoCache,
      load: () => loadArtistInfo(name!),
      refresh: () => NativeBridge.refreshArtistInfo(name!),
      claimAutoRefresh: () => claimArtistInfoAutoRefresh(name!),
      forget: () => forgetArtistInfo(name!),
      keepOnRetryFailure: true,
    },
    autoRefreshOnMiss,
  );
}

export function useAlbumInfo(album: string | null | undefined, artist: string | null | undefined, { autoRefreshOnMiss = false } = {}) {
  const title = album ?? null;
  const by = artist ?? null;
  const key = title === null ? null : albumInfoKey(title, by);
  return useInfoLookup<AlbumInfo>(
    {
      key,
      cache: albumInfoCache,
      load: () => loadAlbumInfo(title!, by),
      refresh: () => NativeBridge.refreshAlbumInfo(title!, by),
      claimAutoRefresh: () => claimAlbumInfoAutoRefresh(key!),
      forget: () => forgetAlbumInfo(key!),
      keepOnRetryFailure: false,
    },
    autoRefreshOnMiss,
  );
}
