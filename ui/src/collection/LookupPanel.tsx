// The upper half of the collection screen: the two lookup forms, the release found, the form that saves
// it as an owned item, the choice among candidates and the release's tracklist.
import type { CollectionState } from './collectionController';
import {
  candidateKey,
  candidateLabel,
  candidateTrackCount,
  formatLookupTime,
  lookupCountries,
  releaseTrackDuration,
  UNKNOWN_ARTIST,
  UNTITLED_RELEASE,
} from './collectionModel';
import { Chooser, Field, OwnershipFields } from './fields';
import {
  LOOKUP_MODES,
  archiveStatusLabel,
  formatLabel,
  releaseStatusLabel,
  type CollectionLookupMode,
  type ReleaseCandidate,
} from './records';
import type { CollectionActions } from './useCollection';

const SHOWN_TRACKS = 20;
const SHOWN_PRESSING_IDS = 4;
const DISCOGS_PLACEHOLDER = 'https://www.discogs.com/release/1234567-Artist-Title';

interface PanelProps {
  state: CollectionState;
  actions: CollectionActions;
}

function SectionHead({ title, detail }: { title: string; detail: string }) {
  return (
    <div className="collection-section-head">
      <h2>{title}</h2>
      <span className="collection-section-detail">{detail}</span>
    </div>
  );
}

export function BarcodeLookup({ state, actions }: PanelProps) {
  const blocked = state.loading || state.barcode.trim() === '';
  return (
    <section className="collection-panel glass collection-barcode">
      <SectionHead title="Barcode lookup" detail={state.lookup ? `Last lookup ${formatLookupTime(state.lookup.fetchedAt)}` : 'Ready'} />
      <form
        className="collection-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (!blocked) actions.onLookup();
        }}
      >
        <Field label="Barcode">
          <input
            type="text"
            name="barcode"
            inputMode="numeric"
            autoComplete="off"
            placeholder="602537531826"
            value={state.barcode}
            onChange={(event) => actions.onBarcodeChange(event.currentTarget.value)}
          />
        </Field>
        <Chooser
          label="Source"
          value={state.lookupMode}
          options={LOOKUP_MODES}
          onPick={(mode) => actions.onLookupModeChange(mode as CollectionLookupMode)}
        />
        <div className="collection-actions">
          <button type="submit" className="primary-button" disabled={blocked}>
            {state.loading ? 'Looking up...' : 'Lookup'}
          </button>
          <button type="button" className="ghost-button" disabled={blocked} onClick={actions.onRefresh}>
            Refresh
          </button>
        </div>
      </form>
    </section>
  );
}

export function DiscogsLookup({ state, actions }: PanelProps) {
  const blocked = state.loading || state.discogsRelease.trim() === '';
  return (
    <section className="collection-panel glass collection-discogs">
      <SectionHead title="Exact Discogs release" detail="Use when barcode search misses your pressing" />
      <form
        className="collection-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (!blocked) actions.onLookupDiscogsRelease();
        }}
      >
        <Field label="Discogs release URL or ID" wide>
          <input
            type="text"
            autoComplete="off"
            name="discogsRelease"
            placeholder={DISCOGS_PLACEHOLDER}
            value={state.discogsRelease}
            onChange={(event) => actions.onDiscogsReleaseChange(event.currentTarget.value)}
          />
        </Field>
        <div className="collection-actions">
          <button type="submit" className="primary-button" disabled={blocked}>
            {state.loading ? 'Loading...' : 'Load release'}
          </button>
        </div>
      </form>
    </section>
  );
}

export function ReleaseCard({ release, onOpen }: { release: ReleaseCandidate; onOpen(url: string): void }) {
  const tracks = candidateTrackCount(release);
  const pressing = release.pressingIdentifiers.slice(0, SHOWN_PRESSING_IDS);
  return (
    <article className="collection-release glass">
      <div className="collection-release-art">
        {release.thumbUrl ? <img src={release.thumbUrl} alt="" /> : <span aria-hidden="true">◉</span>}
      </div>
      <div className="collection-release-body">
        <div className="collection-release-heading">
          <h2 className="collection-release-title">{release.title || UNTITLED_RELEASE}</h2>
          <span className="collection-badge is-source">{release.source}</span>
        </div>
        <p className="collection-release-artist">{release.artist || UNKNOWN_ARTIST}</p>
        <dl className="collection-facts">
          <div>
            <dt>Year</dt>
            <dd>{release.year ?? '-'}</dd>
          </div>
          <div>
            <dt>Tracks</dt>
            <dd>{tracks > 0 ? tracks : '-'}</dd>
          </div>
          <div>
            <dt>Country</dt>
            <dd>{release.country || '-'}</dd>
          </div>
        </dl>
        {release.formats.length > 0 && (
          <div className="collection-pills">
            {release.formats.map((format, index) => (
              <span key={`${format}-${index}`} className="collection-pill">
                {format}
              </span>
            ))}
          </div>
        )}
        {release.catalogNumbers.length > 0 && (
          <p className="collection-release-line">
            <span>Catalog numbers</span> {release.catalogNumbers.join(' · ')}
          </p>
        )}
        {pressing.length > 0 && (
          <p className="collection-release-line">
            <span>Matrix / runout</span> {pressing.join(' · ')}
          </p>
        )}
        {release.sourceUrl && (
          <button type="button" className="ghost-button collection-source-link" onClick={() => onOpen(release.sourceUrl as string)}>
            {release.source === 'discogs' ? 'Data provided by Discogs' : 'Open MusicBrainz release'}
          </button>
        )}
      </div>
    </article>
  );
}

export function SaveOwnedRelease({ state, actions }: PanelProps) {
  const saved = state.savedItem;
  return (
    <section className="collection-panel glass collection-save">
      <SectionHead title="Save owned release" detail={saved ? `Saved ${formatLookupTime(saved.updatedAt)}` : 'Collection item'} />
      <div className="collection-form">
        <OwnershipFields
          values={{
            format: state.ownedFormat,
            archive: state.archiveStatus,
            release: state.releaseStatus,
            shelf: state.shelfLocation,
            notes: state.notes,
          }}
          on={{
            onFormat: actions.onOwnedFormatChange,
            onArchive: actions.onArchiveStatusChange,
            onRelease: actions.onReleaseStatusChange,
            onShelf: actions.onShelfLocationChange,
            onNotes: actions.onNotesChange,
          }}
          names={{ shelf: 'shelfLocation', notes: 'notes' }}
        />
        <div className="collection-actions">
          <button type="button" className="primary-button" disabled={state.saveLoading} onClick={actions.onSaveCollectionItem}>
            {state.saveLoading ? 'Saving...' : 'Save to collection'}
          </button>
        </div>
      </div>
      {saved && (
        <div className="collection-saved-summary">
          <p>
            Saved as {formatLabel(saved.ownedFormat)} · {archiveStatusLabel(saved.archiveStatus)} ·{' '}
            {releaseStatusLabel(saved.releaseStatus)}
            {saved.shelfLocation ? ` · ${saved.shelfLocation}` : ''}
          </p>
          {saved.notes && <p className="collection-notes">{saved.notes}</p>}
        </div>
      )}
    </section>
  );
}

export function Candidates({ state, actions, visible }: PanelProps & { visible: ReleaseCandidate[] }) {
  const countries = lookupCountries(state.lookup);
  const total = state.lookup?.candidates.length ?? 0;
  return (
    <section className="collection-panel glass collection-candidates">
      <SectionHead title="Candidates" detail={`${visible.length} of ${total} releases`} />
      <div className="collection-form">
        <Chooser
          label="Country"
          value={state.countryFilter}
          options={[['all', 'All countries'], ...countries.map((country) => [country, country] as const)]}
          disabled={countries.length === 0}
          onPick={actions.onCountryFilterChange}
        />
        <Chooser
          label="Selected release"
          value={state.selectedCandidateKey}
          options={visible.map((candidate) => [candidateKey(candidate), candidateLabel(candidate)] as const)}
          onPick={actions.onSelectCandidate}
        />
      </div>
    </section>
  );
}

export function Tracklist({ release }: { release: ReleaseCandidate }) {
  return (
    <section className="collection-panel glass collection-tracklist">
      <SectionHead title="Tracklist" detail={`${release.tracks.length} tracks`} />
      <ol className="collection-tracks">
        {release.tracks.slice(0, SHOWN_TRACKS).map((track, index) => (
          <li key={`${track.position ?? ''}-${index}`} className="collection-track">
            <span className="collection-track-position">{track.position || String(index + 1)}</span>
            <span className="collection-track-title">{track.title}</span>
            <span className="collection-track-duration">{releaseTrackDuration(track.durationSeconds)}</span>
          </li>
        ))}
      </ol>
    </section>
  );
}
