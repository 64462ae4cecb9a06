import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { CollectionView } from './CollectionView';
import type { CollectionItem, ItemPayload } from './records';
import { makeCandidate, makeItem, makeLookup } from './testRecords';
import { useCollection } from './useCollection';

/** Answers list requests from `items` the way the server pages and filters them. */
function serveItems(fake: FakeBridge, items: CollectionItem[]) {
  fake.handle('get_tessan_collection_items', (args) => {
    const matching = items.filter((item) => !args.ownedFormat || item.ownedFormat === args.ownedFormat);
    const offset = Number(args.offset ?? 0);
    return { items: matching.slice(offset, offset + Number(args.limit)), total: matching.length, limit: args.limit, offset };
  });
}

function renderCollection() {
  const setStatus = vi.fn();
  const openLink = vi.fn();
  function Harness({ active }: { active: boolean }) {
    const model = useCollection({ active, setStatus, openLink });
    return active ? <CollectionView state={model.state} actions={model.actions} /> : <p>Elsewhere</p>;
  }
  const view = render(<Harness active />);
  return { setStatus, openLink, show: (active: boolean) => view.rerender(<Harness active={active} />) };
}

const section = (title: string) => screen.getByRole('heading', { name: title }).closest('section') as HTMLElement;
const field = (label: string, scope: HTMLElement = document.body) => within(scope).getByLabelText(label) as HTMLInputElement;
const type = (input: HTMLElement, value: string) => fireEvent.change(input, { target: { value } });

function choose(label: string, option: string, scope: HTMLElement = document.body) {
  fireEvent.keyDown(within(scope).getByRole('combobox', { name: label }), { key: 'ArrowDown' });
  fireEvent.click(screen.getByRole('option', { name: option }));
}

const tide = makeCandidate({
  sourceId: '101',
  title: 'Tide',
  country: 'UK',
  year: 1999,
  sourceUrl: 'https://www.discogs.com/release/101',
  tracks: [{ position: 'A1', title: 'Low Water', durationSeconds: 201 }],
});
const tideDe = makeCandidate({ sourceId: '102', title: 'Tide', country: 'Germany' });

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
});

describe('saved collection list', () => {
  const sixty = Array.from({ length: 60 }, (_, i) =>
    makeItem({ id: `i${i}`, title: `Album ${i}`, ownedFormat: i % 2 ? 'cd' : 'vinyl', barcode: i === 0 ? '123' : null }),
  );

  it('pages through the items and goes back to page 1 when a filter changes', async () => {
    serveItems(fake, sixty);
    renderCollection();
    await screen.findByText('1-50 of 60 items');
    expect(screen.getByText('Nora Vale - Album 0')).toBeInTheDocument();
    expect(screen.getByText('Barcode 123')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await screen.findByText('51-60 of 60 items');
    expect(screen.getByText('Page 2 of 2')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next' })).toBeDisabled();

    choose('Format', 'CD', section('Saved collection'));
    await screen.findByText('1-30 of 30 items');
    expect(fake.callsOf('get_tessan_collection_items').map((args) => [args.offset, args.ownedFormat, args.barcode])).toEqual([
      [0, null, null],
      [50, null, null],
      [0, 'cd', null],
    ]);
  });

  it('searches the whole filtered collection, accents folded, and shows the page of matches', async () => {
    const many = Array.from({ length: 450 }, (_, i) => makeItem({ id: `m${i}`, title: i % 10 === 0 ? `Björk ${i}` : `Other ${i}` }));
    serveItems(fake, many);
    renderCollection();
    await screen.findByText('1-50 of 450 items');

    type(field('Search'), 'bjork');
    await screen.findByText('1-45 of 45 matches');
    expect(
      fake
        .callsOf('get_tessan_collection_items')
        .slice(1)
        .map((args) => [args.limit, args.offset]),
    ).toEqual([
      [200, 0],
      [200, 200],
      [200, 400],
    ]);

    choose('Page size', '25');
    await screen.findByText('1-25 of 45 matches');
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await screen.findByText('26-45 of 45 matches');

    type(field('Search'), 'bjork tide');
    await screen.findByText('No saved releases match this search.');
    expect(screen.getByText('0 matches')).toBeInTheDocument();
  });

  it('moves back to the last page when the total shrinks below the shown page', async () => {
    let items = sixty;
    fake.handle('get_tessan_collection_items', (args) => {
      const offset = Number(args.offset);
      return { items: items.slice(offset, offset + Number(args.limit)), total: items.length, limit: args.limit, offset };
    });
    renderCollection();
    await screen.findByText('1-50 of 60 items');
    items = sixty.slice(0, 40);
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await screen.findByText('1-40 of 40 items');
    expect(screen.getByText('Page 1 of 1')).toBeInTheDocument();
  });

  it('drops the answer of a superseded load and keeps the list when a load fails', async () => {
    serveItems(fake, sixty);
    const view = renderCollection();
    await screen.findByText('1-50 of 60 items');

    const slow = fake.defer('get_tessan_collection_items');
    type(field('Search'), 'album 1');
    serveItems(fake, sixty.slice(0, 1));
    type(field('Search'), 'album 0');
    await screen.findByText('1-1 of 1 match');
    await act(async () => slow.resolve({ items: sixty, total: 60, limit: 200, offset: 0 }));
    expect(screen.getByText('1-1 of 1 match')).toBeInTheDocument();

    fake.fail('get_tessan_collection_items', 'Tessan backend returned unreadable JSON for /api/tessan/collection/items?limit=50&offset=0');
    type(field('Search'), '');
    await screen.findByText(/returned unreadable JSON/, { selector: '.collection-feedback' });
    expect(screen.getByText('Nora Vale - Album 0')).toBeInTheDocument();
    expect(view.setStatus).toHaveBeenLastCalledWith(expect.stringMatching(/^Dusklane Audio Library backend returned unreadable JSON/));

    // The next load that works takes the notice away.
    serveItems(fake, sixty.slice(0, 1));
    type(field('Search'), 'album 0');
    await screen.findByText('1-1 of 1 match');
    expect(screen.queryByText(/returned unreadable JSON/)).not.toBeInTheDocument();
  });

  it('reloads when shown again and keeps the lookup made before leaving', async () => {
    serveItems(fake, sixty.slice(0, 2));
    fake.answer('lookup_tessan_collection_barcode', makeLookup([tide]));
    const view = renderCollection();
    await screen.findByText('1-2 of 2 items');
    type(field('Barcode'), '602537531826');
    fireEvent.click(screen.getByRole('button', { name: 'Lookup' }));
    await screen.findByRole('heading', { name: 'Tide' });

    view.show(false);
    view.show(true);
    expect(screen.getByRole('heading', { name: 'Tide' })).toBeInTheDocument();
    expect(field('Barcode')).toHaveValue('602537531826');
    await waitFor(() => expect(fake.callsOf('get_tessan_collection_items')).toHaveLength(2));
  });
});

describe('adding an item', () => {
  beforeEach(() => serveItems(fake, []));

  it('looks a barcode up, picks a pressing and saves it, keeping format and shelf for the next record', async () => {
    fake.answer('lookup_tessan_collection_barcode', makeLookup([tide, tideDe]));
    fake.handle('save_tessan_collection_item', (args) => {
      const payload = args.payload as ItemPayload;
      return makeItem({ id: 'new', ...payload, title: payload.release.title, artist: payload.release.artist });
    });
    const view = renderCollection();
    await screen.findByText('Saved releases will appear here.');

    type(field('Barcode'), ' 6 02537 53182 6 ');
    choose('Source', 'Discogs + MusicBrainz');
    fireEvent.click(screen.getByRole('button', { name: 'Lookup' }));
    await screen.findByText('Found 2 release candidates for 602537531826.');
    // The server reads a barcode as printed; the field's text goes as typed.
    expect(fake.callsOf('lookup_tessan_collection_barcode')).toEqual([{ barcode: ' 6 02537 53182 6 ', force: false, lookupMode: 'all' }]);
    expect(screen.getByText('2 of 2 releases')).toBeInTheDocument();
    expect(screen.getByText('Low Water')).toBeInTheDocument();
    expect(screen.getByText('3:21')).toBeInTheDocument();

    choose('Country', 'Germany');
    expect(screen.getByText('1 of 2 candidates')).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Candidates' })).not.toBeInTheDocument();

    const form = section('Save owned release');
    choose('Format', 'CD', form);
    choose('Archive status', 'Partial', form);
    type(field('Shelf / location', form), 'Shelf B2');
    type(field('Notes', form), 'Sleeve worn');
    fireEvent.click(within(form).getByRole('button', { name: 'Save to collection' }));

    await screen.findByText('Saved Nora Vale - Tide in your collection.');
    expect(fake.callsOf('save_tessan_collection_item')).toEqual([
      {
        payload: {
          barcode: '6 02537 53182 6',
          release: tideDe,
          ownedFormat: 'cd',
          archiveStatus: 'partial',
          releaseStatus: 'unresolved',
          shelfLocation: 'Shelf B2',
          notes: 'Sleeve worn',
        },
      },
    ]);
    await waitFor(() => expect(fake.callsOf('get_tessan_collection_items')).toHaveLength(2));
    expect(field('Barcode')).toHaveValue('');
    expect(screen.queryByRole('heading', { name: 'Save owned release' })).not.toBeInTheDocument();

    fake.answer('lookup_tessan_collection_barcode', makeLookup([tide], { cached: true }));
    type(field('Barcode'), '602537531826');
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await screen.findByText('Loaded cached 1 release candidate for 602537531826.');
    expect(fake.callsOf('lookup_tessan_collection_barcode')[1]).toMatchObject({ force: true });
    expect(screen.getByText('Cached')).toBeInTheDocument();
    const next = section('Save owned release');
    expect(field('Shelf / location', next)).toHaveValue('Shelf B2');
    expect(field('Notes', next)).toHaveValue('');
    expect(within(next).getByRole('combobox', { name: 'Format' })).toHaveTextContent('CD');

    fireEvent.click(screen.getByRole('button', { name: 'Data provided by Discogs' }));
    expect(view.openLink).toHaveBeenCalledWith('https://www.discogs.com/release/101');
  });

  it('loads an exact Discogs release over an earlier country choice', async () => {
    fake.answer('lookup_tessan_collection_barcode', makeLookup([tide, tideDe]));
    renderCollection();
    type(field('Barcode'), '602537531826');
    fireEvent.click(screen.getByRole('button', { name: 'Lookup' }));
    await screen.findByText(/Found 2/);
    choose('Country', 'UK');

    const exact = makeCandidate({ sourceId: '555', title: 'Exact Pressing', country: 'Japan' });
    fake.answer('lookup_tessan_collection_discogs_release', makeLookup([], { status: 'found', selected: exact }));
    type(field('Discogs release URL or ID'), ' https://www.discogs.com/release/555 ');
    fireEvent.click(screen.getByRole('button', { name: 'Load release' }));
    await screen.findByText('Loaded exact Discogs release 555.');
    expect(fake.callsOf('lookup_tessan_collection_discogs_release')).toEqual([{ release: ' https://www.discogs.com/release/555 ' }]);
    expect(screen.getByRole('heading', { name: 'Exact Pressing' })).toBeInTheDocument();
    expect(screen.getByText('All countries')).toBeInTheDocument();
  });

  it.each([
    {
      name: 'a barcode the server cannot read comes back with its words',
      typed: '4-006381-33393-1',
      answer: () =>
        fake.fail(
          'lookup_tessan_collection_barcode',
          'Tessan backend request failed. [route=/api/tessan/collection/barcode/lookup; status=400 Bad Request] Server message: Barcode must contain only digits',
        ),
      text: /Server message: Barcode must contain only digits$/,
      tone: 'is-error',
    },
    {
      name: 'a lookup that finds nothing says so',
      typed: '000000000000',
      answer: () => fake.answer('lookup_tessan_collection_barcode', makeLookup([], { barcode: '000000000000' })),
      text: /^No release found for this barcode\.$/,
      tone: 'is-info',
    },
    {
      name: 'a server error page is reported without its markup',
      typed: '602537531826',
      answer: () =>
        fake.fail(
          'lookup_tessan_collection_barcode',
          'Tessan backend request failed. [route=/api/tessan/collection/barcode/lookup; status=502 Bad Gateway] Server message: <html><body><h1>502</h1></body></html>',
        ),
      text: /^Dusklane Audio Library backend request failed\. \[route=\/api\/tessan\/collection\/barcode\/lookup; status=502 Bad Gateway\]$/,
      tone: 'is-error',
    },
  ])('$name; the field keeps what was typed', async ({ typed, answer, text, tone }) => {
    answer();
    renderCollection();
    type(field('Barcode'), typed);
    fireEvent.click(screen.getByRole('button', { name: 'Lookup' }));
    const feedback = await screen.findByText(text);
    expect(feedback).toHaveClass('collection-feedback', tone);
    expect(field('Barcode')).toHaveValue(typed);
    expect(screen.getByRole('button', { name: 'Lookup' })).toBeEnabled();
    expect(fake.callsOf('lookup_tessan_collection_barcode')).toEqual([{ barcode: typed, force: false, lookupMode: 'discogs_first' }]);
  });

  it('keeps the form when a save fails and guards the buttons', async () => {
    fake.answer('lookup_tessan_collection_barcode', makeLookup([tide]));
    fake.fail(
      'save_tessan_collection_item',
      'Tessan backend request failed. [route=/api/tessan/collection/items; status=500 Internal Server Error]',
    );
    renderCollection();
    expect(screen.getByRole('button', { name: 'Lookup' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Load release' })).toBeDisabled();
    type(field('Barcode'), '602537531826');
    fireEvent.click(screen.getByRole('button', { name: 'Lookup' }));
    const form = await screen.findByRole('heading', { name: 'Save owned release' }).then((h) => h.closest('section') as HTMLElement);
    type(field('Notes', form), 'Signed copy');
    fireEvent.click(within(form).getByRole('button', { name: 'Save to collection' }));
    await screen.findByText(/status=500 Internal Server Error/);
    expect(field('Notes', form)).toHaveValue('Signed copy');
    expect(field('Barcode')).toHaveValue('602537531826');
  });
});

describe('editing an item', () => {
  const owned = makeItem({ id: 'a/1', barcode: '602537531826', release: tide, title: 'Tide', notes: 'Old note', shelfLocation: 'B2' });
  const other = makeItem({ id: 'b', barcode: 'LP-42', title: 'Other' });

  it('offers the release choices of the barcode and stores the edit', async () => {
    serveItems(fake, [owned, other]);
    fake.answer('lookup_tessan_collection_barcode', makeLookup([tide, tideDe]));
    fake.handle('update_tessan_collection_item', (args) => ({ ...owned, ...(args.payload as ItemPayload), title: 'Tide (DE)' }));
    renderCollection();
    const row = (await screen.findByText('Nora Vale - Tide')).closest('li') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Edit' }));

    await waitFor(() => expect(within(row).getByRole('combobox', { name: 'Release' })).toBeEnabled());
    expect(fake.callsOf('lookup_tessan_collection_barcode')).toEqual([{ barcode: '602537531826', force: false, lookupMode: 'all' }]);
    expect(field('Notes', row)).toHaveValue('Old note');
    choose('Release', 'Nora Vale - Tide (Germany · 0 tracks · discogs 102)', row);
    choose('Archive status', 'Archived', row);
    type(field('Notes', row), 'Cleaned');
    fireEvent.click(within(row).getByRole('button', { name: 'Save' }));

    await screen.findByText('Updated Nora Vale - Tide (DE) in your collection.');
    expect(fake.callsOf('update_tessan_collection_item')).toEqual([
      {
        itemId: 'a/1',
        payload: {
          barcode: '602537531826',
          release: tideDe,
          ownedFormat: 'vinyl',
          archiveStatus: 'archived',
          releaseStatus: 'unresolved',
          shelfLocation: 'B2',
          notes: 'Cleaned',
        },
      },
    ]);
    expect(screen.queryByRole('button', { name: 'Cancel' })).not.toBeInTheDocument();
  });

  it('keeps the editor and what was typed when the server no longer has the item', async () => {
    serveItems(fake, [owned]);
    fake.answer('lookup_tessan_collection_barcode', makeLookup([]));
    fake.fail('update_tessan_collection_item', 'Collection item "a/1" is no longer on the Tessan backend; reload the collection');
    const view = renderCollection();
    const row = (await screen.findByText('Nora Vale - Tide')).closest('li') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Edit' }));
    await waitFor(() => expect(within(row).getByRole('button', { name: 'Save' })).toBeEnabled());
    type(field('Shelf / location', row), 'Box 7');
    fireEvent.click(within(row).getByRole('button', { name: 'Save' }));

    await screen.findByText('Collection item "a/1" is no longer on the Dusklane Audio Library backend; reload the collection');
    expect(field('Shelf / location', row)).toHaveValue('Box 7');
    expect(within(row).getByRole('button', { name: 'Save' })).toBeEnabled();
    expect(view.setStatus).toHaveBeenLastCalledWith(expect.stringMatching(/is no longer on the/));
  });

  it('drops release choices that arrive after another item was opened', async () => {
    serveItems(fake, [owned, other]);
    const late = fake.defer('lookup_tessan_collection_barcode');
    renderCollection();
    const first = (await screen.findByText('Nora Vale - Tide')).closest('li') as HTMLElement;
    fireEvent.click(within(first).getByRole('button', { name: 'Edit' }));
    const second = screen.getByText('Nora Vale - Other').closest('li') as HTMLElement;
    fireEvent.click(within(second).getByRole('button', { name: 'Edit' }));
    await act(async () => late.resolve(makeLookup([tideDe])));

    expect(within(first).getByRole('button', { name: 'Edit' })).toBeInTheDocument();
    // An "LP-42" barcode is no number to look up: only the item's own release is offered.
    fireEvent.keyDown(within(second).getByRole('combobox', { name: 'Release' }), { key: 'ArrowDown' });
    expect(screen.getAllByRole('option')).toHaveLength(1);
    expect(fake.callsOf('lookup_tessan_collection_barcode')).toHaveLength(1);
  });
});
