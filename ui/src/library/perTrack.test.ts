import { perTrack } from './perTrack';
import { addedTime } from './listing';
import type { Track } from '../types';

const track = (fields: Partial<Track>) => ({ title: 'Song', path: '/m/a.flac', ...fields }) as Track;

describe('perTrack', () => {
  it('works a value out once per record and keeps it out of copies, JSON and comparisons', () => {
    let calls = 0;
    const shout = perTrack((t) => {
      calls += 1;
      return t.title?.toUpperCase();
    });
    const original = track({ title: 'quiet' });
    const json = JSON.stringify(original);
    expect(shout(original)).toBe('QUIET');
    expect(shout(original)).toBe('QUIET');
    expect(calls).toBe(1);
    expect(JSON.stringify(original)).toBe(json);
    expect(Object.keys(original)).toEqual(['title', 'path']);
    expect(original).toEqual(track({ title: 'quiet' }));
    // A record made from it with a change gets its own value.
    const renamed = { ...original, title: 'loud' };
    expect(shout(renamed)).toBe('LOUD');
    expect(calls).toBe(2);
  });

  it('still answers for a frozen record', () => {
    const frozen = Object.freeze(track({ title: 'ice' }));
    const shout = perTrack((t) => t.title?.toUpperCase());
    expect(shout(frozen)).toBe('ICE');
    expect(shout(frozen)).toBe('ICE');
  });

  it('reads each added time right when neighbours share or differ in it', () => {
    const times = ['2024-01-02 03:04:05', '2024-01-02 03:04:05', null, '2024-01-02 03:04:06', '2024-01-02 03:04:05'];
    expect(times.map((added_at) => addedTime(track({ added_at })))).toEqual([
      Date.UTC(2024, 0, 2, 3, 4, 5),
      Date.UTC(2024, 0, 2, 3, 4, 5),
      0,
      Date.UTC(2024, 0, 2, 3, 4, 6),
      Date.UTC(2024, 0, 2, 3, 4, 5),
    ]);
  });
});
