// The collection screen's state and handlers: lookups, the save form, the saved-item list with its filters
// and paging, and the item editor. Framework-free and owned by App, so everything survives leaving the
// screen; the owner says when the screen is shown (`setActive`) and draws through `subscribe`/`getSnapshot`.
import { NativeBridge, type CollectionItemsQuery } from '../bridge/nativeBridge';
import type { CollectionItemPayload } from '../types';
import {
  candidateKey,
  errorMessageOr,
  isEditableBarcode,
  itemMatches,
  itemTitleText,
  keptCandidateKey,
  lookupFeedback,
  pageCount,
  releaseToSave,
  searchTokens,
  visibleCandidates,
  type Feedback,
} from './collectionModel';
import type {
  ArchiveStatus,
  CollectionItem,
  CollectionLookupMode,
  ItemPayload,
  ItemsPage,
  LookupResult,
  OwnedFormat,
  ReleaseCandidate,
  ReleaseStatus,
} from './records';

export interface CollectionState {
  barcode: string;
  lookupMode: CollectionLookupMode;
  countryFilter: string;
  discogsRelease: string;
  lookup: LookupResult | null;
  selectedCandidateKey: string | null;
  ownedFormat: OwnedFormat;
  archiveStatus: ArchiveStatus;
  releaseStatus: ReleaseStatus;
  shelfLocation: string;
  notes: string;
  savedItem: CollectionItem | null;
  collectionItems: CollectionItem[];
  collectionItemsTotal: number;
  collectionItemsPage: number;
  collectionItemsPageSize: number;
  itemSearch: string;
  itemFormatFilter: string;
  itemArchiveStatusFilter: string;
  itemReleaseStatusFilter: string;
  editItemId: string | null;
  editOwnedFormat: OwnedFormat;
  editArchiveStatus: ArchiveStatus;
  editReleaseStatus: ReleaseStatus;
  editShelfLocation: string;
  editNotes: string;
  editReleaseCandidates: ReleaseCandidate[];
  editReleaseKey: string | null;
  editReleaseLoading: boolean;
  feedback: Feedback | null;
  loading: boolean;
  saveLoading: boolean;
  itemsLoading: boolean;
  collectionReloadToken: number;
}

const INITIAL_COLLECTION_STATE: CollectionState = {
  barcode: '',
  lookupMode: 'discogs_first',
  countryFilter: 'all',
  discogsRelease: '',
  lookup: null,
  selectedCandidateKey: null,
  ownedFormat: 'vinyl',
  archiveStatus: 'unknown',
  releaseStatus: 'unresolved',
  shelfLocation: '',
  notes: '',
  savedItem: null,
  collectionItems: [],
  collectionItemsTotal: 0,
  collectionItemsPage: 1,
  collectionItemsPageSize: 50,
  itemSearch: '',
  itemFormatFilter: 'all',
  itemArchiveStatusFilter: 'all',
  itemReleaseStatusFilter: 'all',
  editItemId: null,
  editOwnedFormat: 'vinyl',
  editArchiveStatus: 'unknown',
  editReleaseStatus: 'unresolved',
  editShelfLocation: '',
  editNotes: '',
  editReleaseCandidates: [],
  editReleaseKey: null,
  editReleaseLoading: false,
  feedback: null,
  loading: false,
  saveLoading: false,
  itemsLoading: false,
  collectionReloadToken: 0,
};

/** The fields the user sets directly. */
export type CollectionFields = Pick<
  CollectionState,
  | 'barcode'
  | 'lookupMode'
  | 'countryFilter'
  | 'discogsRelease'
  | 'selectedCandidateKey'
  | 'ownedFormat'
  | 'archiveStatus'
  | 'releaseStatus'
  | 'shelfLocation'
  | 'notes'
  | 'editOwnedFormat'
  | 'editArchiveStatus'
  | 'editReleaseStatus'
  | 'editShelfLocation'
  | 'editNotes'
  | 'editReleaseKey'
>;

/** The list's query; a change of any of them resets the page. */
export type CollectionListFilters = Pick<
  CollectionState,
  'itemSearch' | 'itemFormatFilter' | 'itemArchiveStatusFilter' | 'itemReleaseStatusFilter' | 'collectionItemsPageSize'
>;

export interface CollectionHost {
  setStatus(text: string): void;
}

const LIST_KEYS = [
  'itemSearch',
  'itemFormatFilter',
  'itemArchiveStatusFilter',
  'itemReleaseStatusFilter',
  'collectionItemsPage',
  'collectionItemsPageSize',
  'collectionReloadToken',
] as const satisfies readonly (keyof CollectionState)[];

const SEARCH_PAGE_SIZE = 200;

// The bridge passes the collection records through untyped; this screen names their shapes.
const api = {
  items: (query: CollectionItemsQuery) => NativeBridge.getTessanCollectionItems(query) as unknown as Promise<ItemsPage>,
  lookupBarcode: (barcode: string, force: boolean, mode: CollectionLookupMode) =>
    NativeBridge.lookupTessanCollectionBarcode(barcode, force, mode) as unknown as Promise<LookupResult>,
  lookupDiscogsRelease: (release: string) => NativeBridge.lookupTessanCollectionDiscogsRelease(release) as unknown as Promise<LookupResult>,
  save: (payload: ItemPayload) =>
    NativeBridge.saveTessanCollectionItem(payload as unknown as CollectionItemPayload) as unknown as Promise<CollectionItem>,
  update: (itemId: string, payload: ItemPayload) =>
    NativeBridge.updateTessanCollectionItem(itemId, payload as unknown as CollectionItemPayload) as unknown as Promise<CollectionItem>,
};

/** Each key once, the first occurrence kept. */
function distinctCandidates(candidates: ReleaseCandidate[]): ReleaseCandidate[] {
  const seen = new Set<string>();
  return candidates.filter((candidate) => {
    const key = candidateKey(candidate);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

export class CollectionController {
  private state = INITIAL_COLLECTION_STATE;
  private readonly listeners = new Set<() => void>();
  private active = false;
  // A newer list load, or leaving the screen, makes older answers stale; so does editing another item.
  private loadGeneration = 0;
  private editGeneration = 0;
  /** The shown feedback when it says the list could not be loaded; a later load that works takes it away. */
  private listFailure: Feedback | null = null;

  constructor(private readonly host: () => CollectionHost) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  getSnapshot = () => this.state;

  /** The list reloads every time the screen is shown. */
  setActive(active: boolean) {
    if (active === this.active) return;
    this.active = active;
    if (active) {
      void this.loadItems();
    } else {
      this.loadGeneration += 1;
      this.update({ itemsLoading: false });
    }
  }

  setFields = (patch: Partial<CollectionFields>) => this.update(patch);

  setListFilters = (patch: Partial<CollectionListFilters>) => this.update({ ...patch, collectionItemsPage: 1 });

  setPage = (page: number) => this.update({ collectionItemsPage: page });

  lookupBarcode = async (force: boolean) => {
    const { barcode, lookupMode, loading } = this.state;
    if (loading || barcode.trim() === '') return;
    this.update({ loading: true, feedback: null, savedItem: null });
    try {
      const result = await api.lookupBarcode(barcode, force, lookupMode);
      const first = result.candidates[0];
      this.update({
        lookup: result,
        countryFilter: 'all',
        selectedCandidateKey: first ? candidateKey(first) : null,
        feedback: lookupFeedback(result),
      });
    } catch (reason) {
      this.fail(errorMessageOr(reason, 'Barcode lookup failed'));
    } finally {
      this.update({ loading: false });
    }
  };

  lookupDiscogsRelease = async () => {
    const { discogsRelease: typed, loading } = this.state;
    if (loading || typed.trim() === '') return;
    this.update({ loading: true, feedback: null, savedItem: null });
    try {
      const result = await api.lookupDiscogsRelease(typed);
      const found = result.status === 'found' && result.selected !== null;
      this.update({
        lookup: result,
        countryFilter: 'all',
        selectedCandidateKey: result.selected ? candidateKey(result.selected) : null,
        // An answer without a release is reported as such, never as a loaded release.
        feedback: found
          ? { tone: 'success', message: `Loaded exact Discogs release ${result.selected?.sourceId ?? typed}.` }
          : {
              tone: result.status === 'failed' ? 'error' : 'info',
              message: result.message || 'No Discogs release found for this reference.',
            },
      });
    } catch (reason) {
      this.fail(errorMessageOr(reason, 'Discogs release lookup failed'));
    } finally {
      this.update({ loading: false });
    }
  };

  saveOwnedRelease = async () => {
    const state = this.state;
    const release = releaseToSave(state.lookup, state.selectedCandidateKey);
    if (!release) {
      this.update({ feedback: { tone: 'error', message: 'Select a release before saving it to the collection.' } });
      return;
    }
    if (state.saveLoading) return;
    this.update({ saveLoading: true, feedback: null });
    try {
      const item = await api.save({
        barcode: state.barcode.trim() || state.lookup?.barcode || null,
        release,
        ownedFormat: state.ownedFormat,
        archiveStatus: state.archiveStatus,
        releaseStatus: state.releaseStatus,
        shelfLocation: state.shelfLocation,
        notes: state.notes,
      });
      // Format, statuses and shelf stay for the next record of the same batch.
      this.update({
        savedItem: item,
        collectionItemsPage: 1,
        collectionReloadToken: this.state.collectionReloadToken + 1,
        barcode: '',
        discogsRelease: '',
        notes: '',
        lookup: null,
        selectedCandidateKey: null,
        countryFilter: 'all',
        feedback: { tone: 'success', message: `Saved ${itemTitleText(item)} in your collection.` },
      });
    } catch (reason) {
      this.fail(errorMessageOr(reason, 'Failed to save collection item'));
    } finally {
      this.update({ saveLoading: false });
    }
  };

  beginItemEdit = async (item: CollectionItem) => {
    const generation = ++this.editGeneration;
    const own = item.release;
    this.update({
      editItemId: item.id,
      editOwnedFormat: item.ownedFormat,
      editArchiveStatus: item.archiveStatus,
      editReleaseStatus: item.releaseStatus,
      editShelfLocation: item.shelfLocation ?? '',
      editNotes: item.notes ?? '',
      editReleaseCandidates: [own],
      editReleaseKey: candidateKey(own),
      editReleaseLoading: false,
      feedback: null,
    });
    if (!isEditableBarcode(item.barcode)) return;
    this.update({ editReleaseLoading: true });
    const current = () => generation === this.editGeneration;
    try {
      const result = await api.lookupBarcode(item.barcode as string, false, 'all');
      if (current()) this.update({ editReleaseCandidates: distinctCandidates([own, ...result.candidates]) });
    } catch (reason) {
      if (current()) this.fail(errorMessageOr(reason, 'Failed to load release choices'));
    } finally {
      if (current()) this.update({ editReleaseLoading: false });
    }
  };

  cancelItemEdit = () => {
    this.editGeneration += 1;
    this.update({ ...this.closedEditor(), editReleaseLoading: false, feedback: null });
  };

  saveItemEdit = async (item: CollectionItem) => {
    const state = this.state;
    const release =
      state.editReleaseCandidates.find((candidate) => candidateKey(candidate) === state.editReleaseKey) ?? item.release ?? null;
    if (!release) {
      this.update({ feedback: { tone: 'error', message: 'Select a release before saving changes.' } });
      return;
    }
    if (state.saveLoading) return;
    this.update({ saveLoading: true, feedback: null });
    try {
      const updated = await api.update(item.id, {
        barcode: item.barcode,
        release,
        ownedFormat: state.editOwnedFormat,
        archiveStatus: state.editArchiveStatus,
        releaseStatus: state.editReleaseStatus,
        shelfLocation: state.editShelfLocation,
        notes: state.editNotes,
      });
      this.update({
        collectionItems: [updated, ...this.state.collectionItems.filter((listed) => listed.id !== item.id)],
        collectionReloadToken: this.state.collectionReloadToken + 1,
        savedItem: updated,
        ...this.closedEditor(),
        feedback: { tone: 'success', message: `Updated ${itemTitleText(updated)} in your collection.` },
      });
    } catch (reason) {
      this.fail(errorMessageOr(reason, 'Failed to update collection item'));
    } finally {
      this.update({ saveLoading: false });
    }
  };

  private closedEditor = () => ({ editItemId: null, editReleaseCandidates: [], editReleaseKey: null, editNotes: '' });

  private async loadItems() {
    const generation = ++this.loadGeneration;
    const current = () => generation === this.loadGeneration && this.active;
    const state = this.state;
    const page = state.collectionItemsPage;
    const pageSize = state.collectionItemsPageSize;
    const filters = {
      ownedFormat: state.itemFormatFilter,
      archiveStatus: state.itemArchiveStatusFilter,
      releaseStatus: state.itemReleaseStatusFilter,
    };
    const tokens = searchTokens(state.itemSearch);
    this.update({ itemsLoading: true });
    try {
      if (tokens.length === 0) {
        const answer = await api.items({ limit: pageSize, offset: (page - 1) * pageSize, ...filters });
        if (current()) this.listLoaded({ collectionItems: answer.items, collectionItemsTotal: answer.total });
        return;
      }
      // A search reads the whole filtered collection and matches here.
      const received: CollectionItem[] = [];
      for (;;) {
        const answer = await api.items({ limit: SEARCH_PAGE_SIZE, offset: received.length, ...filters });
        if (!current()) return;
        received.push(...answer.items);
        if (answer.items.length === 0 || received.length >= answer.total) break;
      }
      const matching = received.filter((item) => itemMatches(item, tokens));
      const start = (page - 1) * pageSize;
      this.listLoaded({ collectionItems: matching.slice(start, start + pageSize), collectionItemsTotal: matching.length });
    } catch (reason) {
      if (current()) {
        this.fail(errorMessageOr(reason, 'Failed to load saved collection items'));
        this.listFailure = this.state.feedback;
      }
    } finally {
      if (current()) this.update({ itemsLoading: false });
    }
  }

  private listLoaded(list: Pick<CollectionState, 'collectionItems' | 'collectionItemsTotal'>) {
    const failureShown = this.listFailure !== null && this.state.feedback === this.listFailure;
    this.listFailure = null;
    this.update(failureShown ? { ...list, feedback: null } : list);
  }

  private fail(message: string) {
    this.update({ feedback: { tone: 'error', message } });
    this.host().setStatus(message);
  }

  private update(patch: Partial<CollectionState>) {
    const before = this.state;
    const next = { ...before, ...patch };
    if (
      next.lookup !== before.lookup ||
      next.countryFilter !== before.countryFilter ||
      next.selectedCandidateKey !== before.selectedCandidateKey
    ) {
      next.selectedCandidateKey = keptCandidateKey(visibleCandidates(next.lookup, next.countryFilter), next.selectedCandidateKey);
    }
    next.collectionItemsPage = Math.min(next.collectionItemsPage, pageCount(next.collectionItemsTotal, next.collectionItemsPageSize));
    const keys = Object.keys(next) as (keyof CollectionState)[];
    if (keys.every((key) => next[key] === before[key])) return;
    this.state = next;
    this.listeners.forEach((listener) => listener());
    if (this.active && LIST_KEYS.some((key) => next[key] !== before[key])) void this.loadItems();
  }
}
