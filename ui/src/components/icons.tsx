// The interface's one icon set: line drawings on a 24-unit square, stroked in the current colour,
// filled on request (a favourite heart, a rated star) and hidden from assistive technology.
import type { ReactNode, SVGProps } from 'react';

const path = (...d: string[]) => d.map((data) => <path key={data} d={data} />);
const speaker = 'M4 9.5h3.5L12 5.5v13l-4.5-4H4z';

const DRAWINGS = {
  // Transport
  play: path('M8 5.5v13l10.5-6.5z'),
  pause: path('M8 5v14M16 5v14'),
  previous: path('M6 5v14M18 6l-9 6 9 6z'),
  next: path('M18 6v12', 'M6 6.5 14 12l-8 5.5z'),
  stop: path('M6.5 6.5h11v11h-11z'),
  shuffle: path('M3 7h4l10 10h4M3 17h4l3-3M14 10l3-3h4M18 4l3 3-3 3M18 14l3 3-3 3'),
  repeat: path('M4 11V9a3 3 0 0 1 3-3h12M16 3l3 3-3 3M20 13v2a3 3 0 0 1-3 3H5M8 21l-3-3 3-3'),
  volumeMuted: path(speaker, 'M16 9.5l5 5M21 9.5l-5 5'),
  volumeLow: path(speaker, 'M15.5 9.5a3.5 3.5 0 0 1 0 5'),
  volumeHigh: path(speaker, 'M15.5 9.5a3.5 3.5 0 0 1 0 5', 'M18 7a7 7 0 0 1 0 10'),
  device: path('M5 5h14v10H5zM9 19h6M12 15v4'),
  mini: path('M4 5h16v14H4zM12 12h6v5h-6z'),
  pin: path('M9 4h6l-1 6 3 3H7l3-3zM12 13v7'),
  // Queue and playlists
  queue: path('M4 7h10', 'M4 12h10', 'M4 17h6', 'm16 14 4 3-4 3z'),
  addToPlaylist: path('M4 7h11', 'M4 12h8', 'M4 17h8', 'M18 10v8', 'M14 14h8'),
  // Track and album actions
  heart: path('M12 20.6 4.7 13.9a4.9 4.9 0 0 1 0-7 4.7 4.7 0 0 1 6.8 0L12 7.4l.5-.5a4.7 4.7 0 0 1 6.8 0 4.9 4.9 0 0 1 0 7L12 20.6Z'),
  star: path('M12 3.6 14.6 8.9l5.9.9-4.2 4.1 1 5.8L12 17l-5.3 2.8 1-5.8-4.2-4.1 5.9-.9L12 3.6Z'),
  edit: path(
    'm4 20 4.5-1 9-9-3.5-3.5-9 9z',
    'm13.5 6.5 3.5 3.5',
    'M19 8l1.5-1.5a1.4 1.4 0 0 0 0-2L19.5 3a1.4 1.4 0 0 0-2 0L16 4.5',
  ),
  download: path('M12 4v10', 'm8 10 4 4 4-4', 'M5 19h14'),
  downloaded: path('M12 4v8', 'm8.5 8.5 3.5 3.5 3.5-3.5', 'M5 18h7', 'm14 17 2 2 4-4'),
  // Lists and controls
  search: [<circle key="c" cx="11" cy="11" r="6.5" />, ...path('m16 16 4 4')],
  listView: [
    ...path('M9 7h11', 'M9 12h11', 'M9 17h11'),
    ...[7, 12, 17].map((y) => <circle key={y} cx="5" cy={y} r="1.2" />),
  ],
  gridView: [
    [4, 4],
    [14, 4],
    [4, 14],
    [14, 14],
  ].map(([x, y]) => <rect key={`${x}-${y}`} x={x} y={y} width="6" height="6" rx="1.2" />),
  chevronDown: path('M6 9l6 6 6-6'),
  check: path('M5 12.5l4.5 4.5L19 7.5'),
  close: path('M6 6l12 12M18 6L6 18'),
} satisfies Record<string, ReactNode>;

export type IconName = keyof typeof DRAWINGS;

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, 'name'> {
  name: IconName;
  filled?: boolean;
  /** Width and height in pixels. */
  size?: number;
}

export function Icon({ name, filled = false, size = 20, className, ...props }: IconProps) {
  return (
    <svg
      className={`icon icon-${name}${className ? ` ${className}` : ''}`}
      viewBox="0 0 24 24"
      width={size}
      height={size}
      fill={filled ? 'currentColor' : 'none'}
      stroke="currentColor"
      strokeWidth="1.8"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      {...props}
    >
      {DRAWINGS[name]}
    </svg>
  );
}
