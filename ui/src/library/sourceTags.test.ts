import { normalizeSourceTag, parseSourceTags } from './sourceTags';

describe('source tags', () => {
  it.each([
    ['Vinyl Rip', 'vinyl-rip'],
    ['vinyl_rip', 'vinyl-rip'],
    ['VINYL', 'vinyl-rip'],
    ['--needle drop--', 'vinyl-rip'],
    ['Bandcamp Purchase', 'bandcamp-purchase'],
    [' - ', null],
  ])('%j → %j', (text, tag) => expect(normalizeSourceTag(text)).toBe(tag));

  it('parses texts and arrays alike', () => {
    expect(parseSourceTags('cd; Live|live\nexplicit').map((e) => e.key)).toEqual(['cd-rip', 'live', 'explicit']);
    expect(parseSourceTags(['digital', 'download']).map((e) => e.key)).toEqual(['digital-purchase']);
    expect(parseSourceTags(null)).toEqual([]);
  });
});
