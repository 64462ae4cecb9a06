// Line icons of the library screens, on 24-unit squares; strokes and fills come from the stylesheet.
import type { ReactNode } from 'react';

const path = (...d: string[]) => d.map((data) => <path key={data} d={data} />);

const DRAWINGS = {
  next: path('M18 6v12', 'M6 6.5 14 12l-8 5.5z'),
  queue: path('M4 7h10', 'M4 12h10', 'M4 17h6', 'm16 14 4 3-4 3z'),
  addToPlaylist: path('M4 7h11', 'M4 12h8', 'M4 17h8', 'M18 10v8', 'M14 14h8'),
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
  edit: path(
    'm4 20 4.5-1 9-9-3.5-3.5-9 9z',
    'm13.5 6.5 3.5 3.5',
    'M19 8l1.5-1.5a1.4 1.4 0 0 0 0-2L19.5 3a1.4 1.4 0 0 0-2 0L16 4.5',
  ),
  star: path('M12 3.6 14.6 8.9l5.9.9-4.2 4.1 1 5.8L12 17l-5.3 2.8 1-5.8-4.2-4.1 5.9-.9L12 3.6Z'),
  heart: path('M12 20.6 4.7 13.9a4.9 4.9 0 0 1 0-7 4.7 4.7 0 0 1 6.8 0L12 7.4l.5-.5a4.7 4.7 0 0 1 6.8 0 4.9 4.9 0 0 1 0 7L12 20.6Z'),
  download: path('M12 4v10', 'm8 10 4 4 4-4', 'M5 19h14'),
  downloaded: path('M12 4v8', 'm8.5 8.5 3.5 3.5 3.5-3.5', 'M5 18h7', 'm14 17 2 2 4-4'),
} satisfies Record<string, ReactNode>;

export type LibraryIconName = keyof typeof DRAWINGS;

export function LibraryIcon({ name, filled = false }: { name: LibraryIconName; filled?: boolean }) {
  return (
    <svg
      className={`icon icon-${name}`}
      viewBox="0 0 24 24"
      width="18"
      height="18"
      fill={filled ? 'currentColor' : 'none'}
      stroke="currentColor"
      strokeWidth="1.8"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {DRAWINGS[name]}
    </svg>
  );
}
