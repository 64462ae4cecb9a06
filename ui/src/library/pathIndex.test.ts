import { makeTrack } from '../test/fixtures';
import { LazyPathIndex } from './pathIndex';

describe('tracks by path', () => {
  const first = makeTrack({ path: '/a.flac', title: 'First' });
  const other = makeTrack({ path: '/b.flac', title: 'Other' });
  const again = makeTrack({ path: '/a.flac', title: 'Again' });
  const index = new LazyPathIndex([first, other, again]);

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
});
