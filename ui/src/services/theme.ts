// Theme resolution and the custom accent palette.
import type { ThemeName } from '../bridge/shim';

export function normalizeAccentColor(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const match = /^#?([0-9a-fA-F]{6})$/.exec(value.trim());
  return match ? `#${match[1].toLowerCase()}` : null;
}

export interface AccentPalette {
  accent: string;
  accent2: string;
  rowHover: string;
  rowCurrent: string;
  accentContrast: string;
}

const channels = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const hexOf = (values: number[]) =>
  `#${values
    .map((v) =>
      Math.min(255, Math.max(0, Math.floor(v + 0.5)))
        .toString(16)
        .padStart(2, '0'),
    )
    .join('')}`;

export function accentPalette(accent: string, theme: ThemeName): AccentPalette {
  const rgb = channels(accent);
  const [r, g, b] = rgb;
  const target = theme === 'dark' ? 255 : 0;
  const luminance = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
  return {
    accent,
    accent2: hexOf(rgb.map((c) => c + (target - c) * 0.18)),
    rowHover: `rgba(${r}, ${g}, ${b}, 0.08)`,
    rowCurrent: `rgba(${r}, ${g}, ${b}, ${theme === 'dark' ? 0.18 : 0.16})`,
    accentContrast: luminance > 0.62 ? '#11131a' : '#ffffff',
  };
}

export const ACCENT_PROPERTIES: [keyof AccentPalette, string][] = [
  ['accent', '--accent'],
  ['accent2', '--accent-2'],
  ['rowHover', '--row-hover'],
  ['rowCurrent', '--row-current'],
  ['accentContrast', '--accent-contrast'],
];

/** Writes the palette as inline properties on the document element, or removes them. */
export function applyAccentPalette(palette: AccentPalette | null, root: HTMLElement = document.documentElement) {
  for (const [field, property] of ACCENT_PROPERTIES) {
    if (palette) root.style.setProperty(property, palette[field]);
    else root.style.removeProperty(property);
  }
}

export const currentAccentColor = (custom: string | null, theme: ThemeName) => custom ?? (theme === 'dark' ? '#87a0ff' : '#5b7cff');

const DARK_QUERY = '(prefers-color-scheme: dark)';

export function desktopPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

export function resolveTheme(setting: string | undefined, fromWindow?: ThemeName | null): ThemeName {
  if (setting === 'light' || setting === 'dark') return setting;
  if (fromWindow === 'light' || fromWindow === 'dark') return fromWindow;
  return desktopPrefersDark() ? 'dark' : 'light';
}

export function watchDesktopTheme(onChange: () => void): () => void {
  if (typeof window.matchMedia !== 'function') return () => undefined;
  const query = window.matchMedia(DARK_QUERY);
  query.addEventListener?.('change', onChange);
  return () => query.removeEventListener?.('change', onChange);
}
