// The application state (the last answer of the native side, with local edits on top) in a small store
// outside React: actions read it when they run and update it without a component passing it down, and
// each component subscribes to the slice it draws, so an edit redraws what shows it rather than the page.
import { createContext, useContext, useLayoutEffect, useRef, useState, useSyncExternalStore, type SetStateAction } from 'react';
import { withSharedLibrary } from '../library/trackLists';
import type { BootstrapPayload, Track } from '../types';

export type AppState = BootstrapPayload | null;

export class AppStore {
  #state: AppState;
  readonly #listeners = new Set<() => void>();
  /** Each record replaced in place by a new state, and the record that took its place. */
  readonly #successors = new WeakMap<Track, Track>();

  constructor(initial: AppState = null) {
    this.#state = initial;
  }

  getState = (): AppState => this.#state;

  /** Every new state keeps the records it shares with the current library, so what was derived from them stays. */
  setState = (update: SetStateAction<AppState>): void => {
    const current = this.#state;
    const next = withSharedLibrary(current, typeof update === 'function' ? update(current) : update);
    if (next === current) return;
    this.#noteReplaced(current?.library.tracks, next?.library.tracks);
    this.#state = next;
    for (const listener of [...this.#listeners]) listener();
  };

  /**
   * The store's current record of the track `record` was a record of: the one that replaced it (and so
   * on), or `record` itself. Only records replaced in place are followed; a list that changed otherwise
   * brings its records to whoever lists them.
   */
  currentRecord(record: Track): Track {
    let current = record;
    for (let next = this.#successors.get(current); next !== undefined; next = this.#successors.get(current)) current = next;
    return current;
  }

  // An edit's answer keeps every record it did not change in its place (a favourite or a rating patches a
  // few): a pass comparing references finds the replaced ones without indexing the library by path.
  #noteReplaced(before: readonly Track[] | undefined, after: readonly Track[] | undefined) {
    if (!before || !after || before === after || before.length !== after.length) return;
    for (let i = 0; i < after.length; i += 1) {
      if (after[i] !== before[i] && after[i].path === before[i].path) this.#successors.set(before[i], after[i]);
    }
  }

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => void this.#listeners.delete(listener);
  };
}

export const AppStoreContext = createContext<AppStore | null>(null);

export function useAppStore(): AppStore {
  const store = useContext(AppStoreContext);
  if (!store) throw new Error('useAppStore needs an AppStoreContext provider');
  return store;
}

/**
 * The slice `select` reads of the store's state, followed as it changes. `select` must answer the same
 * value for the same state (a field, a record, a count): a new object per call would redraw on every change.
 */
export function useStoreSelector<T>(store: AppStore, select: (state: AppState) => T): T {
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}

export function useAppSelector<T>(select: (state: AppState) => T): T {
  return useStoreSelector(useAppStore(), select);
}

/**
 * Like `useStoreSelector`, but followed through an ordinary state update: a store subscription draws at
 * once, apart from the other state set in the same turn (the connection's offline mode that comes with
 * the start-up state), while the root and the hooks it calls must see them together, in one drawing.
 */
export function useBatchedSelector<T>(store: AppStore, select: (state: AppState) => T): T {
  const [value, setValue] = useState(() => select(store.getState()));
  const latestSelect = useRef(select);
  latestSelect.current = select;
  useLayoutEffect(() => {
    const follow = () => setValue(() => latestSelect.current(store.getState()));
    follow();
    return store.subscribe(follow);
  }, [store]);
  return value;
}

const NO_SUBSCRIPTION = () => () => undefined;

/**
 * The store's current record of the track `listed` stands for, followed as it changes; `listed` itself
 * without a store. A row drawn from it is drawn again when its own track changes, whether or not the list
 * around it is.
 */
export function useCurrentRecord(store: AppStore | null, listed: Track): Track {
  return useSyncExternalStore(store?.subscribe ?? NO_SUBSCRIPTION, () => (store ? store.currentRecord(listed) : listed));
}
