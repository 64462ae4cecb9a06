import {
  candidateLabel,
  errorMessageOr,
  formatLookupTime,
  isEditableBarcode,
  itemMatches,
  keptCandidateKey,
  listCountText,
  lookupCountries,
  lookupFeedback,
  pageCount,
  releaseToSave,
  releaseTrackDuration,
  searchTokens,
  shownRange,
  shownRelease,
  visibleCandidates,
} from './collectionModel';
import { archiveStatusLabel, formatLabel, lookupSourceLabel } from './records';
import { makeCandidate, makeItem, makeLookup } from './testRecords';

describe('candidates of a lookup', () => {
  const de = makeCandidate({ sourceId: '1', country: ' Germany ' });
  const uk = makeCandidate({ sourceId: '2', country: 'UK' });
  const blank = makeCandidate({ sourceId: '3', country: '  ' });
  const lookup = makeLookup([uk, de, blank], { selected: uk });

  it('lists trimmed countries sorted, blank ones as unknown, and filters by them', () => {
    expect(lookupCountries(lookup)).toEqual(['Germany', 'UK', 'Unknown country']);
    expect(visibleCandidates(lookup, 'Germany')).toEqual([de]);
    expect(visibleCandidates(lookup, 'Unknown country')).toEqual([blank]);
    expect(visibleCandidates(lookup, 'all')).toHaveLength(3);
  });

  it.each([
    ['keeps a still-visible choice', [de, uk], 'discogs:2', 'discogs:2'],
    ['falls back to the first visible one', [de], 'discogs:2', 'discogs:1'],
    ['chooses the first when none is chosen', [uk], null, 'discogs:2'],
    ['chooses none without visible candidates', [], 'discogs:1', null],
  ])('%s', (_, visible, chosen, kept) => {
    expect(keptCandidateKey(visible, chosen)).toBe(kept);
  });

  it('saves the chosen candidate of the whole lookup, else the lookup’s own pick', () => {
    expect(releaseToSave(lookup, 'discogs:1')).toBe(de);
    expect(releaseToSave(lookup, 'musicbrainz:1')).toBe(uk);
    expect(releaseToSave(null, 'discogs:1')).toBeNull();
  });

  it('shows the picked release of an answer that lists no candidates', () => {
    const exact = makeLookup([], { status: 'found', selected: de });
    expect(shownRelease(exact, 'all', null)).toBe(de);
    expect(shownRelease(lookup, 'UK', 'discogs:1')).toBe(uk);
  });

  it('labels a candidate with the parts it has', () => {
    const full = makeCandidate({
      sourceId: '77',
      artist: 'Nora Vale',
      title: 'Tide',
      country: 'UK',
      year: 1999,
      catalogNumbers: ['A-1', 'A-2', 'A-3'],
      formats: ['Vinyl', 'LP', 'Album', 'Reissue'],
      tracks: [{ position: 'A1', title: 'One', durationSeconds: 60 }],
    });
    expect(candidateLabel(full)).toBe('Nora Vale - Tide (UK · 1999 · Cat# A-1, A-2 · Vinyl / LP / Album · 1 tracks · discogs 77)');
    expect(candidateLabel(makeCandidate({ sourceId: '5', source: 'musicbrainz', artist: null, title: '' }))).toBe(
      'Unknown artist - Untitled release (0 tracks · musicbrainz 5)',
    );
  });
});

describe('lookup answers', () => {
  it.each([
    [makeLookup([makeCandidate({ sourceId: '1' })]), 'success', 'Found 1 release candidate for 602537531826.'],
    [
      makeLookup([makeCandidate({ sourceId: '1' }), makeCandidate({ sourceId: '2' })], { cached: true }),
      'success',
      'Loaded cached 2 release candidates for 602537531826.',
    ],
    [makeLookup([]), 'info', 'No release found for this barcode.'],
    [makeLookup([], { status: 'failed', message: 'Discogs is rate limiting lookups.' }), 'error', 'Discogs is rate limiting lookups.'],
  ])('%#: %s', (result, tone, message) => {
    expect(lookupFeedback(result)).toEqual({ tone, message });
  });
});

describe('paging', () => {
  it.each([
    // total, page, size, shown, range, count text
    [45, 2, 25, 20, [26, 45], '26-45 of 45 items'],
    [1, 1, 50, 1, [1, 1], '1-1 of 1 item'],
    [0, 1, 50, 0, [0, 0], '0 items'],
    [120, 3, 50, 20, [101, 120], '101-120 of 120 items'],
  ] as const)('%i items, page %i of size %i', (total, page, size, shown, range, text) => {
    expect(shownRange(total, page, size, shown)).toEqual(range);
    expect(listCountText(total, shownRange(total, page, size, shown), false)).toBe(text);
  });

  it('counts matches while searching and always has one page', () => {
    expect(listCountText(1, [1, 1], true)).toBe('1-1 of 1 match');
    expect(listCountText(0, [0, 0], true)).toBe('0 matches');
    expect([pageCount(0, 50), pageCount(50, 50), pageCount(51, 50)]).toEqual([1, 1, 2]);
  });
});

describe('search', () => {
  const item = makeItem({
    id: '1',
    title: 'Björk Sessions',
    artist: null,
    release: makeCandidate({ sourceId: '9', title: 'Sessions', artist: 'Éla Moré' }),
  });

  it.each([
    ['bjork', true],
    ['  ELA   sessions ', true],
    ['more bjork', true],
    ['bjork tide', false],
    ['ＢＪＯＲＫ', true],
  ])('"%s" matches: %s', (search, matches) => {
    expect(itemMatches(item, searchTokens(search))).toBe(matches);
  });

  it('has no tokens for blank text', () => {
    expect(searchTokens(' \t ')).toEqual([]);
  });
});

describe('barcodes', () => {
  it.each([
    ['12345678', true],
    ['123456789012345678', true],
    ['1234567', false],
    ['1234567890123456789', false],
    ['12345678X', false],
    [null, false],
  ])('"%s" offers release choices: %s', (barcode, editable) => {
    expect(isEditableBarcode(barcode)).toBe(editable);
  });
});

describe('failure texts', () => {
  const html = '<html>\n<body><h1>502 Bad Gateway</h1></body></html>';
  it.each([
    [new Error('Unable to reach backend'), 'Unable to reach backend'],
    ['plain text', 'plain text'],
    [{}, 'fallback'],
    [null, 'fallback'],
    ['   ', 'fallback'],
    [42, '42'],
    [
      `Backend request failed. [route=/api/tessan/collection/items; status=502 Bad Gateway] Server message: ${html}`,
      'Backend request failed. [route=/api/tessan/collection/items; status=502 Bad Gateway]',
    ],
  ])('%#', (reason, text) => {
    expect(errorMessageOr(reason, 'fallback')).toBe(text);
  });
});

describe('labels', () => {
  it.each([
    [formatLabel('cd'), 'CD'],
    [formatLabel('vinyl'), 'Vinyl'],
    [archiveStatusLabel('not_archived'), 'Not archived'],
    [archiveStatusLabel('partial'), 'Partial'],
    [lookupSourceLabel('discogs_first'), 'Discogs first'],
    [lookupSourceLabel('other'), 'Discogs first'],
    [lookupSourceLabel('all'), 'Discogs + MusicBrainz'],
    [releaseTrackDuration(125.9), '2:05'],
    [releaseTrackDuration(0), '-'],
    [releaseTrackDuration(null), '-'],
    [formatLookupTime(null), 'Never'],
    [formatLookupTime('yesterday'), 'yesterday'],
  ])('%s', (label, expected) => {
    expect(label).toBe(expected);
  });
});
