// The interface's one icon set: line drawings on a 24-unit square, stroked in the current colour,
// filled on request (a favourite heart, a rated star) and hidden from assistive technology.
// Each drawing is a single path and its stroke settings come from icons.css: a page of track rows
// creates hundreds of icons at once, so each is two elements with three attributes.
import '../styles/icons.css';

// Subpaths of one drawing; each starts with an absolute move, so they can be joined.
const path = (...d: string[]) => d.join('');
const circle = (cx: number, cy: number, r: number) => `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`;
// A rectangle with rounded corners, drawn clockwise from the end of its top-left corner. Lengths are
// rounded so that sums like 6 - 2.4 do not write long binary fractions into the drawing.
const roundedRect = (x: number, y: number, w: number, h: number, r: number) => {
  const [left, width, height] = [x + r, w - 2 * r, h - 2 * r].map((v) => Math.round(v * 1000) / 1000);
  const corner = (dx: number, dy: number) => `a${r} ${r} 0 0 1 ${dx} ${dy}`;
  return `M${left} ${y}h${width}${corner(r, r)}v${height}${corner(-r, r)}h${-width}${corner(-r, -r)}v${-height}${corner(r, -r)}z`;
};
const speaker = 'M5 9v6h4l5 4V5l-5 4z';

const DRAWINGS = {
  // Transport
  play: 'M8 6.5 18 12 8 17.5z',
  pause: path('M9 6.5v11', 'M15 6.5v11'),
  previous: path('M6 6v12', 'M18 6.5 10 12l8 5.5z'),
  next: path('M18 6v12', 'M6 6.5 14 12l-8 5.5z'),
  stop: roundedRect(7, 7, 10, 10, 1.5),
  shuffle: 'M3 7h4.5a4.8 4.8 0 0 1 3.5 1.5L21 18M17 18H21V14M3 17h4.5a4.8 4.8 0 0 0 3.5-1.5L21 6M17 6H21V10',
  repeat: path('M17 2l4 4-4 4', 'M3 11V9a3 3 0 0 1 3-3h15', 'M7 22l-4-4 4-4', 'M21 13v2a3 3 0 0 1-3 3H3'),
  volumeMuted: path(speaker, 'M17 9l4 6', 'M21 9l-4 6'),
  volumeLow: path(speaker, 'M18 10a3 3 0 0 1 0 4'),
  volumeHigh: path(speaker, 'M18 9.5a4.5 4.5 0 0 1 0 5', 'M20 7a8 8 0 0 1 0 10'),
  device: path(roundedRect(4, 6, 16, 10, 2), 'M8 20h8', 'M12 16v4'),
  mini: path(roundedRect(3, 5, 18, 14, 3), 'M3 10h18', 'M10 12l5 3-5 3z'),
  return: path('M7 7h10v10H7z', 'M11 3h10v10', 'M11 3H7a4 4 0 0 0-4 4v4'),
  pin: path('M9 4h6', 'M10 4v5l-3 4v1h10v-1l-3-4V4', 'M12 14v6'),
  // Queue and playlists
  queue: path('M4 7h10', 'M4 12h10', 'M4 17h6', 'M16 14l4 3-4 3z'),
  addToPlaylist: path('M4 7h11', 'M4 12h8', 'M4 17h8', 'M18 10v8', 'M14 14h8'),
  // Track and album actions
  heart: 'M12 20.6 4.7 13.9a4.9 4.9 0 0 1 0-7 4.7 4.7 0 0 1 6.8 0L12 7.4l.5-.5a4.7 4.7 0 0 1 6.8 0 4.9 4.9 0 0 1 0 7L12 20.6Z',
  star: 'M12 3.6 14.6 8.9l5.9.9-4.2 4.1 1 5.8L12 17l-5.3 2.8 1-5.8-4.2-4.1 5.9-.9L12 3.6Z',
  edit: path('M4 20l4.5-1 9-9-3.5-3.5-9 9z', 'M13.5 6.5l3.5 3.5', 'M19 8l1.5-1.5a1.4 1.4 0 0 0 0-2L19.5 3a1.4 1.4 0 0 0-2 0L16 4.5'),
  download: path('M12 4v10', 'M8 10l4 4 4-4', 'M5 19h14'),
  downloaded: path('M12 4v8', 'M8.5 8.5l3.5 3.5 3.5-3.5', 'M5 18h7', 'M14 17l2 2 4-4'),
  // Lists and controls
  search: path(circle(11, 11, 6.5), 'M16 16l4 4'),
  listView: path('M9 7h11', 'M9 12h11', 'M9 17h11', ...[7, 12, 17].map((y) => circle(5, y, 1.2))),
  gridView: path(
    roundedRect(4, 4, 6, 6, 1.2),
    roundedRect(14, 4, 6, 6, 1.2),
    roundedRect(4, 14, 6, 6, 1.2),
    roundedRect(14, 14, 6, 6, 1.2),
  ),
  chevronDown: 'M6 9l6 6 6-6',
  check: 'M5 12.5l4.5 4.5L19 7.5',
  close: 'M6 6l12 12M18 6L6 18',
} satisfies Record<string, string>;

export type IconName = keyof typeof DRAWINGS;
export const ICON_NAMES = Object.keys(DRAWINGS) as IconName[];

/** The sizes the interface draws icons at, in pixels. */
export type IconSize = 14 | 16 | 18 | 20;

export interface IconProps {
  name: IconName;
  filled?: boolean;
  size?: IconSize;
  /** A class of the control the icon belongs to, for the stylesheet. */
  className?: string;
}

export function Icon({ name, filled = false, size = 20, className }: IconProps) {
  return (
    <svg
      className={`icon icon-${name} icon-size-${size}${filled ? ' is-filled' : ''}${className ? ` ${className}` : ''}`}
      viewBox="0 0 24 24"
      aria-hidden="true"
    >
      <path d={DRAWINGS[name]} />
    </svg>
  );
}
