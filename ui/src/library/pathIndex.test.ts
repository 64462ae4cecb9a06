import { makeTrack } from '../test/fixtures';
import type { Track } from '../types';
import { PathIndex, SeenTracks } from './pathIndex';

const entriesOf = (index: ReadonlyMap<string, Track>) => [...index].map(([path, track]) => [path, track.title]);

describe('tracks by path', () => {
  const first = makeTrack({ path: '/a.flac', title: 'First' });
  const other = makeTrack({ path: '/b.flac', title: 'Other' });
  const again = makeTrack({ path: '/a.flac', title: 'Again' });
  const index = PathIndex.of([first, other, again]);

  it('answers as a map of the tracks by path, the later of two records of one path kept', () => {
    expect([index.size, index.get('/a.flac'), index.has('/b.flac'), index.get('/c.flac')]).toEqual([2, again, true, undefined]);
    expect([...index]).toEqual([
      ['/a.flac', again],
      ['/b.flac', other],
    ]);
    expect([[...index.keys()], [...index.values()], [...index.entries()]]).toEqual([['/a.flac', '/b.flac'], [again, other], [...index]]);
  });

  it('hands itself to forEach callbacks', () => {
    const seen: unknown[] = [];
    index.forEach((track, path, map) => seen.push([track.title, path, map === index]));
    expect(seen).toEqual([
      ['Again', '/a.flac', true],
      ['Other', '/b.flac', true],
    ]);
  });

  it('takes replaced records over its own, leaving itself as it was', () => {
    const rated = { ...other, title: 'Rated' };
    const replaced = index.withRecords([rated]);
    expect([replaced.get('/b.flac'), replaced.size, entriesOf(replaced)]).toEqual([
      rated,
      2,
      [
        ['/a.flac', 'Again'],
        ['/b.flac', 'Rated'],
      ],
    ]);
    expect(index.get('/b.flac')).toBe(other);
    expect(replaced.withRecords([rated])).toBe(replaced);
  });

  it('answers the same once so many records were replaced that it builds a new map', () => {
    const tracks = Array.from({ length: 64 }, (_, i) => makeTrack({ path: `/${i}.flac`, title: `${i}` }));
    let index = PathIndex.of(tracks);
    expect(index.get('/0.flac')).toBe(tracks[0]);
    const edited = tracks.map((track) => ({ ...track, title: `edited ${track.title}` }));
    for (const track of edited.slice(0, 10)) index = index.withRecords([track]);
    expect([...index.values()]).toEqual([...edited.slice(0, 10), ...tracks.slice(10)]);
  });
});

describe('every track seen', () => {
  const tracks = ['/a', '/b', '/c'].map((path) => makeTrack({ path, title: path }));

  it('follows the records replaced in place, and keeps those a later library no longer holds', () => {
    const seen = new SeenTracks();
    const first = seen.take(tracks);
    const edited = [tracks[0], { ...tracks[1], title: 'edited' }, tracks[2]];
    const afterEdit = seen.take(edited);
    expect([first.get('/b')?.title, afterEdit.get('/b')?.title, seen.take(edited)]).toEqual(['/b', 'edited', afterEdit]);

    const offline = seen.take([makeTrack({ path: '/c', title: 'offline c' }), makeTrack({ path: '/d', title: '/d' })]);
    expect(entriesOf(offline)).toEqual([
      ['/a', '/a'],
      ['/b', 'edited'],
      ['/c', 'offline c'],
      ['/d', '/d'],
    ]);
  });

  it('takes a list of the same length whose places hold other paths record by record', () => {
    const seen = new SeenTracks();
    seen.take(tracks);
    const moved = [tracks[2], { ...tracks[0], title: 'moved a' }, tracks[1]];
    expect(entriesOf(seen.take(moved))).toEqual([
      ['/a', 'moved a'],
      ['/b', '/b'],
      ['/c', '/c'],
    ]);
  });
});
