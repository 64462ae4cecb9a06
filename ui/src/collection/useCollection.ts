// React wiring of the collection screen: one controller per mounted App, told when the screen is shown.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { CollectionController, type CollectionState } from './collectionController';
import type { ArchiveStatus, CollectionItem, CollectionLookupMode, OwnedFormat, ReleaseStatus } from './records';

export interface CollectionActions {
  onBarcodeChange(value: string): void;
  onLookupModeChange(value: CollectionLookupMode): void;
  onCountryFilterChange(value: string): void;
  onDiscogsReleaseChange(value: string): void;
  onOwnedFormatChange(value: OwnedFormat): void;
  onArchiveStatusChange(value: ArchiveStatus): void;
  onReleaseStatusChange(value: ReleaseStatus): void;
  onShelfLocationChange(value: string): void;
  onNotesChange(value: string): void;
  onSelectCandidate(key: string): void;
  onEditOwnedFormatChange(value: OwnedFormat): void;
  onEditArchiveStatusChange(value: ArchiveStatus): void;
  onEditReleaseStatusChange(value: ReleaseStatus): void;
  onEditShelfLocationChange(value: string): void;
  onEditNotesChange(value: string): void;
  onEditReleaseChange(key: string): void;
  onItemSearchChange(value: string): void;
  onItemFormatFilterChange(value: string): void;
  onItemArchiveStatusFilterChange(value: string): void;
  onItemReleaseStatusFilterChange(value: string): void;
  onCollectionItemsPageSizeChange(size: number): void;
  onCollectionItemsPageChange(page: number): void;
  onLookup(): void;
  onRefresh(): void;
  onLookupDiscogsRelease(): void;
  onSaveCollectionItem(): void;
  onEditCollectionItem(item: CollectionItem): void;
  onCancelCollectionEdit(): void;
  onUpdateCollectionItem(item: CollectionItem): void;
  onOpenSourceUrl(url: string): void;
}

export interface CollectionViewModel {
  state: CollectionState;
  actions: CollectionActions;
}

function collectionActions(controller: CollectionController, openLink: (url: string) => void): CollectionActions {
  const set = controller.setFields;
  const filter = controller.setListFilters;
  return {
    onBarcodeChange: (barcode) => set({ barcode }),
    onLookupModeChange: (lookupMode) => set({ lookupMode }),
    onCountryFilterChange: (countryFilter) => set({ countryFilter }),
    onDiscogsReleaseChange: (discogsRelease) => set({ discogsRelease }),
    onOwnedFormatChange: (ownedFormat) => set({ ownedFormat }),
    onArchiveStatusChange: (archiveStatus) => set({ archiveStatus }),
    onReleaseStatusChange: (releaseStatus) => set({ releaseStatus }),
    onShelfLocationChange: (shelfLocation) => set({ shelfLocation }),
    onNotesChange: (notes) => set({ notes }),
    onSelectCandidate: (selectedCandidateKey) => set({ selectedCandidateKey }),
    onEditOwnedFormatChange: (editOwnedFormat) => set({ editOwnedFormat }),
    onEditArchiveStatusChange: (editArchiveStatus) => set({ editArchiveStatus }),
    onEditReleaseStatusChange: (editReleaseStatus) => set({ editReleaseStatus }),
    onEditShelfLocationChange: (editShelfLocation) => set({ editShelfLocation }),
    onEditNotesChange: (editNotes) => set({ editNotes }),
    onEditReleaseChange: (editReleaseKey) => set({ editReleaseKey }),
    onItemSearchChange: (itemSearch) => filter({ itemSearch }),
    onItemFormatFilterChange: (itemFormatFilter) => filter({ itemFormatFilter }),
    onItemArchiveStatusFilterChange: (itemArchiveStatusFilter) => filter({ itemArchiveStatusFilter }),
    onItemReleaseStatusFilterChange: (itemReleaseStatusFilter) => filter({ itemReleaseStatusFilter }),
    onCollectionItemsPageSizeChange: (collectionItemsPageSize) => filter({ collectionItemsPageSize }),
    onCollectionItemsPageChange: controller.setPage,
    onLookup: () => void controller.lookupBarcode(false),
    onRefresh: () => void controller.lookupBarcode(true),
    onLookupDiscogsRelease: () => void controller.lookupDiscogsRelease(),
    onSaveCollectionItem: () => void controller.saveOwnedRelease(),
    onEditCollectionItem: (item) => void controller.beginItemEdit(item),
    onCancelCollectionEdit: controller.cancelItemEdit,
    onUpdateCollectionItem: (item) => void controller.saveItemEdit(item),
    onOpenSourceUrl: openLink,
  };
}

export interface CollectionInputs {
  /** The collection screen is the one shown. */
  active: boolean;
  setStatus(text: string): void;
  openLink(url: string): void;
}

export function useCollection(inputs: CollectionInputs): CollectionViewModel {
  // The owner's callbacks are read through a reference, so a new function identity changes nothing.
  const host = useRef(inputs);
  useLayoutEffect(() => {
    host.current = inputs;
  });
  const [controller] = useState(() => new CollectionController(() => host.current));
  const { active } = inputs;
  useEffect(() => controller.setActive(active), [controller, active]);
  useEffect(() => () => controller.setActive(false), [controller]);
  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  const actions = useMemo(() => collectionActions(controller, (url) => host.current.openLink(url)), [controller]);
  return { state, actions };
}
