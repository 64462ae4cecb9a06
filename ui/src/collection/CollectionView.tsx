// The collection screen: the user's physical records kept on the library server. Drawn entirely from the
// state App holds; every input goes back through the actions.
import { ViewHeader } from '../components/ViewPlaceholder';
import { shownRelease, visibleCandidates } from './collectionModel';
import { BarcodeLookup, Candidates, DiscogsLookup, ReleaseCard, SaveOwnedRelease, Tracklist } from './LookupPanel';
import { lookupSourceLabel } from './records';
import { SavedItems } from './SavedItems';
import type { CollectionViewModel } from './useCollection';
import './collection.css';

export function CollectionView({ state, actions }: CollectionViewModel) {
  const { lookup, countryFilter } = state;
  const visible = visibleCandidates(lookup, countryFilter);
  const total = lookup?.candidates.length ?? 0;
  const release = shownRelease(lookup, countryFilter, state.selectedCandidateKey);
  const facts = [
    countryFilter === 'all' ? `${total} candidates` : `${visible.length} of ${total} candidates`,
    lookup?.cached ? 'Cached' : 'Live',
    lookupSourceLabel(lookup?.lookupMode ?? state.lookupMode),
    countryFilter === 'all' ? 'All countries' : countryFilter,
  ];
  return (
    <section className="view collection-view">
      <ViewHeader eyebrow="Library" title="Collection">
        <ul className="collection-header-facts">
          {facts.map((fact, index) => (
            <li key={index}>{fact}</li>
          ))}
        </ul>
      </ViewHeader>
      {state.feedback && (
        <p className={`collection-feedback is-${state.feedback.tone}`} role={state.feedback.tone === 'error' ? 'alert' : 'status'}>
          {state.feedback.message}
        </p>
      )}
      <div className="collection-lookups">
        <BarcodeLookup state={state} actions={actions} />
        <DiscogsLookup state={state} actions={actions} />
      </div>
      {release && (
        <div className="collection-release-row">
          <ReleaseCard release={release} onOpen={actions.onOpenSourceUrl} />
          <SaveOwnedRelease state={state} actions={actions} />
        </div>
      )}
      {lookup && visible.length > 1 && <Candidates state={state} actions={actions} visible={visible} />}
      {release && release.tracks.length > 0 && <Tracklist release={release} />}
      <SavedItems state={state} actions={actions} />
    </section>
  );
}
