// The interface's one icon set: line drawings on a 24-unit square, stroked in the current colour,
// filled on request (a favourite heart, a rated star) and hidden from assistive technology.
// Each drawing is a single path and its stroke settings come from icons.css: a page of track rows
// creates hundreds of icons at once, so each is two elements with three attributes.
import '../styles/icons.css';

// Subpaths of one drawing; each starts with an absolute move, so they can be joined.
const path = (...d: string[]) => d.join('');
const circle = (cx: number, cy: number, r: number) => `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`;
const roundedSquare = (x: number, y: number) =>
  `M${x + 1.2} ${y}h3.6a1.2 1.2 0 0 1 1.2 1.2v3.6a1.2 1.2 0 0 1-1.2 1.2h-3.6a1.2 1.2 0 0 1-1.2-1.2v-3.6a1.2 1.2 0 0 1 1.2-1.2z`;
const speaker = 'M4 9.5h3.5L12 5.5v13l-4.5-4H4z';

const DRAWINGS = {
  // Transport
  play: 'M8 5.5v13l10.5-6.5z',
  pause: 'M8 5v14M16 5v14',
  previous: 'M6 5v14M18 6l-9 6 9 6z',
  next: path('M18 6v12', 'M6 6.5 14 12l-8 5.5z'),
  stop: 'M6.5 6.5h11v11h-11z',
  shuffle: 'M3 7h4l10 10h4M3 17h4l3-3M14 10l3-3h4M18 4l3 3-3 3M18 14l3 3-3 3',
  repeat: 'M4 11V9a3 3 0 0 1 3-3h12M16 3l3 3-3 3M20 13v2a3 3 0 0 1-3 3H5M8 21l-3-3 3-3',
  volumeMuted: path(speaker, 'M16 9.5l5 5M21 9.5l-5 5'),
  volumeLow: path(speaker, 'M15.5 9.5a3.5 3.5 0 0 1 0 5'),
  volumeHigh: path(speaker, 'M15.5 9.5a3.5 3.5 0 0 1 0 5', 'M18 7a7 7 0 0 1 0 10'),
  device: 'M5 5h14v10H5zM9 19h6M12 15v4',
  mini: 'M4 5h16v14H4zM12 12h6v5h-6z',
  pin: 'M9 4h6l-1 6 3 3H7l3-3zM12 13v7',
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
  gridView: path(roundedSquare(4, 4), roundedSquare(14, 4), roundedSquare(4, 14), roundedSquare(14, 14)),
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
}

export function Icon({ name, filled = false, size = 20 }: IconProps) {
  return (
    <svg className={`icon icon-${name} icon-size-${size}${filled ? ' is-filled' : ''}`} viewBox="0 0 24 24" aria-hidden="true">
      <path d={DRAWINGS[name]} />
    </svg>
  );
}
