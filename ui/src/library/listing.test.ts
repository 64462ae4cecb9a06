import { makeTrack } from '../test/fixtures';
import { compareText, sortTime, sortedDistinctTexts, trackComparator } from './listing';

describe('orders', () => {
  it('compares at primary strength with null as empty', () => {
    expect(compareText('éclair', 'Eclair')).toBe(0);
    expect(compareText(null, '')).toBe(0);
    expect(sortedDistinctTexts(['b', 'A', null, '', 'a', 'b'])).toEqual(['A', 'a', 'b']);
  });

  it.each([
    ['2026-01-05 10:00:00', Date.UTC(2026, 0, 5, 10)],
    ['2026-01-05T10:00:00Z', Date.UTC(2026, 0, 5, 10)],
    ['2026-01-05T10:00:00+02:00', Date.UTC(2026, 0, 5, 8)],
    ['yesterday', 0],
    [null, 0],
  ])('sortTime(%j)', (text, ms) => expect(sortTime(text)).toBe(ms));

  it('sorts by plays, then last played, then title', () => {
    const tracks = [
      makeTrack({ path: '/c', title: 'C', play_count: 2, last_played_at: '2026-01-01 00:00:00' }),
      makeTrack({ path: '/b', title: 'B', play_count: 2, last_played_at: '2026-02-01 00:00:00' }),
      makeTrack({ path: '/a', title: 'A', play_count: 0 }),
    ];
    expect([...tracks].sort(trackComparator('plays')).map((t) => t.path)).toEqual(['/b', '/c', '/a']);
    expect([...tracks].sort(trackComparator('unknown')).map((t) => t.path)).toEqual(['/a', '/b', '/c']);
  });
});
