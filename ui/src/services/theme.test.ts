import { accentPalette, normalizeAccentColor } from './theme';

describe('accent colours', () => {
  it.each([
    [' #ABCDEF', '#abcdef'],
    ['abcdef', '#abcdef'],
    ['#12345', null],
    ['blue', null],
    [42, null],
    [null, null],
  ])('normalizeAccentColor(%j) = %j', (value, normalized) => expect(normalizeAccentColor(value)).toBe(normalized));

  it.each([
    ['#5b7cff', 'light', '#4b66d1', '#ffffff', 'rgba(91, 124, 255, 0.16)'],
    ['#5b7cff', 'dark', '#7994ff', '#ffffff', 'rgba(91, 124, 255, 0.18)'],
    ['#87a0ff', 'light', '#6f83d1', '#11131a', 'rgba(135, 160, 255, 0.16)'],
    ['#87a0ff', 'dark', '#9db1ff', '#11131a', 'rgba(135, 160, 255, 0.18)'],
  ] as const)('%s in %s', (accent, theme, accent2, contrast, rowCurrent) => {
    expect(accentPalette(accent, theme)).toEqual({
      accent,
      accent2,
      rowHover: accentPalette(accent, theme).rowHover,
      rowCurrent,
      accentContrast: contrast,
    });
    expect(accentPalette(accent, theme).rowHover).toMatch(/0\.08\)$/);
  });
});
