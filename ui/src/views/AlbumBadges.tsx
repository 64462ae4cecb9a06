// The badges of an album: where it came from, its audio quality and its other source tags.
import type { ReactNode } from 'react';
import vinylRip from '../assets/vinyl-rip.svg';
import cdRip from '../assets/cd-rip-graphic.svg';
import digitalPurchase from '../assets/digital-purchase.svg';
import explicit from '../assets/explicit.svg';
import { LibraryIcon } from './LibraryIcons';
import { rowClick } from './TrackWidgets';

/** A bold word of a badge drawing. */
const word = (text: string, x: number, y: number, size: number, spacing: number) => (
  <text key={text} x={x} y={y} fontSize={size} letterSpacing={spacing} fill="#000" fontFamily="Arial, Helvetica, sans-serif" fontWeight={800}>
    {text}
  </text>
);

/** Evenly spaced rounded strokes of a waveform, centred on the drawing's middle line. */
function waveform(heights: number[], width: number, x0: number, gap: number) {
  return heights.map((h, i) => (
    <line key={i} x1={x0 + i * gap} x2={x0 + i * gap} y1={24 - h / 2} y2={24 + h / 2} stroke="#000" strokeWidth={width} strokeLinecap="round" />
  ));
}

const drawing = (viewBox: string, children: ReactNode) => (
  <svg className="album-badge-art-sizing" viewBox={viewBox} aria-hidden="true">
    {children}
  </svg>
);

const LIVE = drawing(
  '0 0 100 48',
  <>
    <circle cx="9" cy="24" r="6.5" fill="#000" />
    {word('LIVE', 25, 32, 23, 1.2)}
  </>,
);

const LOSSLESS = drawing(
  '0 0 156 48',
  <>
    {waveform([8, 16, 24, 14, 30, 20, 26, 12, 18, 8], 2.4, 8, 5.6)}
    {word('LOSSLESS', 68, 29, 15, 0.7)}
  </>,
);

const HI_RES = drawing(
  '0 0 144 48',
  <>
    {waveform([6, 10, 16, 22, 14, 28, 20, 32, 24, 30, 18, 26, 14, 20, 10, 14, 6], 2.1, 6, 3.4)}
    {word('HI-RES', 66, 21, 12, 0.7)}
    {word('LOSSLESS', 66, 36, 12, 0.7)}
  </>,
);

const CUSTOM_TAG = drawing(
  '0 0 48 48',
  <>
    <path d="M8 8h16l16 16-16 16L8 24z" fill="none" stroke="#000" strokeWidth="2.4" strokeLinecap="round" strokeLinejoin="round" />
    <circle cx="17" cy="17" r="2.5" fill="none" stroke="#000" strokeWidth="2.4" />
  </>,
);

const file = (src: string) => <img className="album-badge-art-sizing" src={src} alt="" />;

const BADGES: Record<string, { label: string; kind: string; art: ReactNode }> = {
  vinyl: { label: 'Vinyl rip', kind: 'vinyl-rip', art: file(vinylRip) },
  cd: { label: 'CD rip', kind: 'cd-rip', art: file(cdRip) },
  digital: { label: 'Digital purchase', kind: 'digital-purchase', art: file(digitalPurchase) },
  live: { label: 'Live release', kind: 'live', art: LIVE },
  explicit: { label: 'Explicit content', kind: 'explicit', art: file(explicit) },
  lossless: { label: 'Lossless audio', kind: 'lossless', art: LOSSLESS },
  'hi-res-lossless': { label: 'Hi-Res Lossless audio', kind: 'hi-res-lossless', art: HI_RES },
};

function badgeDescription(badge: string) {
  return BADGES[badge.toLowerCase()] ?? { label: badge, kind: 'custom-tag', art: CUSTOM_TAG };
}

export function AlbumBadges({ badges, onEditSourceTags }: { badges: readonly string[]; onEditSourceTags?(): void }) {
  if (badges.length === 0 && !onEditSourceTags) return null;
  return (
    <div className="album-badges album-badges-hero" aria-label="Album badges">
      {badges.map((badge) => {
        const { label, kind, art } = badgeDescription(badge);
        return (
          <span key={badge} className="album-badge" role="img" aria-label={label} title={label}>
            <span className="album-badge-symbol">
              <span className={`album-badge-art album-badge-art-${kind}`} aria-hidden="true">
                {art}
              </span>
            </span>
          </span>
        );
      })}
      {onEditSourceTags && (
        <button type="button" className="album-badge-edit" title="Edit source tags" aria-label="Edit source tags" onClick={rowClick(onEditSourceTags)}>
          <LibraryIcon name="edit" />
        </button>
      )}
    </div>
  );
}
