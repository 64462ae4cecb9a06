import { makeTrack } from '../test/fixtures';
import { albumTrackCountText, formatBytes, formatDuration, trackDetailText, yearRangeLabel } from './format';

describe('texts', () => {
  it('joins technical and tempo details', () => {
    const track = makeTrack({ path: '/a', format: 'FLAC', sample_rate: 44100, bit_depth: 16, bpm: 128 });
    expect(trackDetailText(track)).toBe('FLAC · 44.1 kHz · 16-bit · 128 BPM · Lift');
    expect(trackDetailText(makeTrack({ path: '/b' }))).toBe('—');
  });

  it.each([
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10240, '10 KB'],
    [12 * 1024 * 1024, '12 MB'],
    [0, '—'],
    ['12', '—'],
  ])('formatBytes(%j) = %s', (value, text) => expect(formatBytes(value)).toBe(text));

  it('formats durations, year ranges and counts', () => {
    expect(yearRangeLabel('all', '1999')).toBe('Up to 1999');
    expect(yearRangeLabel('all', 'all')).toBeNull();
    expect(formatDuration(4503)).toBe('75:03');
    expect(formatDuration(0)).toBe('—');
    expect(albumTrackCountText(1, 2)).toBe('1 album · 2 tracks');
  });
});
