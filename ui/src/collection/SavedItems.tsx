// The saved collection: search and filters, the page of items with the editor in place of the edited
// row, and paging.
import type { CollectionState } from './collectionController';
import { candidateKey, candidateLabel, listCountText, pageCount, searchTokens, shownRange, UNTITLED_RELEASE } from './collectionModel';
import { Chooser, Field, OwnershipFields, withAll } from './fields';
import {
  ARCHIVE_STATUSES,
  OWNED_FORMATS,
  PAGE_SIZES,
  RELEASE_STATUSES,
  archiveStatusLabel,
  formatLabel,
  releaseStatusLabel,
  type CollectionItem,
} from './records';
import type { CollectionActions } from './useCollection';

interface ListProps {
  state: CollectionState;
  actions: CollectionActions;
}

function emptyText(state: CollectionState, searching: boolean): string {
  if (state.itemsLoading) return 'Loading saved releases...';
  if (searching) return 'No saved releases match this search.';
  if (state.collectionItemsTotal > 0) return 'No saved releases on this page.';
  return 'Saved releases will appear here.';
}

function itemHeadline(item: CollectionItem): string {
  const title = item.title || UNTITLED_RELEASE;
  return item.artist ? `${item.artist} - ${title}` : title;
}

function itemDetail(item: CollectionItem): string {
  const parts = [
    item.country,
    item.year == null ? null : String(item.year),
    item.catalogNumbers?.[0] ? `Cat. ${item.catalogNumbers[0]}` : null,
    item.barcode ? `Barcode ${item.barcode}` : null,
  ].filter((part): part is string => Boolean(part));
  return parts.length > 0 ? parts.join(' · ') : item.source;
}

function ItemEditor({ item, state, actions }: ListProps & { item: CollectionItem }) {
  const choices = state.editReleaseCandidates.length > 0 ? state.editReleaseCandidates : [item.release];
  const busy = state.saveLoading;
  return (
    <div className="collection-item-editor">
      <Chooser
        label="Release"
        value={state.editReleaseKey ?? candidateKey(item.release)}
        options={choices.map((candidate) => [candidateKey(candidate), candidateLabel(candidate)] as const)}
        disabled={state.editReleaseLoading}
        onPick={actions.onEditReleaseChange}
      />
      <OwnershipFields
        values={{
          format: state.editOwnedFormat,
          archive: state.editArchiveStatus,
          release: state.editReleaseStatus,
          shelf: state.editShelfLocation,
          notes: state.editNotes,
        }}
        on={{
          onFormat: actions.onEditOwnedFormatChange,
          onArchive: actions.onEditArchiveStatusChange,
          onRelease: actions.onEditReleaseStatusChange,
          onShelf: actions.onEditShelfLocationChange,
          onNotes: actions.onEditNotesChange,
        }}
        names={{ shelf: 'editShelfLocation', notes: 'editNotes' }}
      />
      <div className="collection-actions">
        <button
          type="button"
          className="primary-button"
          disabled={busy || state.editReleaseLoading}
          onClick={() => actions.onUpdateCollectionItem(item)}
        >
          {busy ? 'Saving...' : 'Save'}
        </button>
        <button type="button" className="ghost-button" disabled={busy} onClick={actions.onCancelCollectionEdit}>
          Cancel
        </button>
      </div>
    </div>
  );
}

function ItemRow({ item, state, actions }: ListProps & { item: CollectionItem }) {
  const editing = state.editItemId === item.id;
  const thumb = item.thumbUrl || item.release?.thumbUrl;
  return (
    <li className={`collection-item${editing ? ' is-open' : ''}`} data-item-id={item.id}>
      <div className="collection-item-art">{thumb ? <img src={thumb} alt="" loading="lazy" /> : <span aria-hidden="true">◉</span>}</div>
      <div className="collection-item-body">
        <p className="collection-item-title">{itemHeadline(item)}</p>
        <p className="collection-item-detail">{itemDetail(item)}</p>
        {item.shelfLocation && <p className="collection-item-shelf">{item.shelfLocation}</p>}
        {item.notes && <p className="collection-notes">{item.notes}</p>}
        {editing && <ItemEditor item={item} state={state} actions={actions} />}
      </div>
      {!editing && (
        <div className="collection-item-side">
          <span className={`collection-badge is-format is-${item.ownedFormat}`}>{formatLabel(item.ownedFormat)}</span>
          <span className={`collection-badge is-archive is-${item.archiveStatus}`}>{archiveStatusLabel(item.archiveStatus)}</span>
          <span className={`collection-badge is-release is-${item.releaseStatus}`}>{releaseStatusLabel(item.releaseStatus)}</span>
          <button type="button" className="ghost-button" onClick={() => actions.onEditCollectionItem(item)}>
            Edit
          </button>
        </div>
      )}
    </li>
  );
}

function PageButton({ label, to, disabled, onPage }: { label: string; to: number; disabled: boolean; onPage(page: number): void }) {
  return (
    <button type="button" className="ghost-button" disabled={disabled} onClick={() => onPage(to)}>
      {label}
    </button>
  );
}

export function SavedItems({ state, actions }: ListProps) {
  const searching = searchTokens(state.itemSearch).length > 0;
  const total = state.collectionItemsTotal;
  const page = state.collectionItemsPage;
  const pages = pageCount(total, state.collectionItemsPageSize);
  const range = shownRange(total, page, state.collectionItemsPageSize, state.collectionItems.length);
  const filters = [
    ['Format', state.itemFormatFilter, withAll('All formats', OWNED_FORMATS), actions.onItemFormatFilterChange],
    ['Archive status', state.itemArchiveStatusFilter, withAll('All statuses', ARCHIVE_STATUSES), actions.onItemArchiveStatusFilterChange],
    [
      'Release status',
      state.itemReleaseStatusFilter,
      withAll('All release statuses', RELEASE_STATUSES),
      actions.onItemReleaseStatusFilterChange,
    ],
  ] as const;
  return (
    <section className="collection-panel glass collection-saved">
      <div className="collection-section-head">
        <h2>Saved collection</h2>
        <span className="collection-section-detail">{state.itemsLoading ? 'Loading...' : listCountText(total, range, searching)}</span>
      </div>
      <div className="collection-form collection-filters">
        <Field label="Search" wide>
          <input
            type="search"
            name="itemSearch"
            className="search-input"
            autoComplete="off"
            placeholder="Album or artist"
            value={state.itemSearch}
            onChange={(event) => actions.onItemSearchChange(event.currentTarget.value)}
          />
        </Field>
        {filters.map(([label, value, options, onPick]) => (
          <Chooser key={label} label={label} value={value} options={options} onPick={onPick} />
        ))}
        <Chooser
          label="Page size"
          value={state.collectionItemsPageSize}
          options={PAGE_SIZES.map((size) => [size, String(size)] as const)}
          onPick={(size) => actions.onCollectionItemsPageSizeChange(Number(size))}
        />
      </div>
      {state.collectionItems.length === 0 ? (
        <p className="collection-empty">{emptyText(state, searching)}</p>
      ) : (
        <ul className="collection-items">
          {state.collectionItems.map((item) => (
            <ItemRow key={item.id} item={item} state={state} actions={actions} />
          ))}
        </ul>
      )}
      <div className="collection-paging">
        <PageButton
          label="Previous"
          to={page - 1}
          disabled={page <= 1 || state.itemsLoading}
          onPage={actions.onCollectionItemsPageChange}
        />
        <span className="collection-page-label">
          Page {page} of {pages}
        </span>
        <PageButton
          label="Next"
          to={page + 1}
          disabled={page >= pages || state.itemsLoading}
          onPage={actions.onCollectionItemsPageChange}
        />
      </div>
    </section>
  );
}
