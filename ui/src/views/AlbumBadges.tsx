// The badges of an album: where it came from, its audio quality and its other source tags.
import type { CSSProperties } from 'react';
import vinylRip from '../assets/vinyl-rip.svg';
import cdRip from '../assets/cd-rip-graphic.svg';
import digitalPurchase from '../assets/digital-purchase.svg';
import explicit from '../assets/explicit.svg';
import { Icon } from '../components/icons';
import { rowClick } from './TrackWidgets';

/** A black-on-transparent drawing as an image address: the same picture sizes a badge and masks its colour. */
const drawing = (width: number, height: number, body: string) =>
  `data:image/svg+xml,${encodeURIComponent(
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}">${body}</svg>`,
  )}`;

/** A bold word of a badge drawing. */
const word = (text: string, x: number, y: number, size: number, spacing: number) =>
  `<text x="${x}" y="${y}" font-size="${size}" letter-spacing="${spacing}" fill="#000" ` +
  `font-family="Arial, Helvetica, sans-serif" font-weight="800">${text}</text>`;

/** Evenly spaced rounded strokes of a waveform, centred on the drawing's middle line. */
const waveform = (heights: number[], width: number, x0: number, gap: number) =>
  heights
    .map((h, i) => {
      const x = x0 + i * gap;
      return `<line x1="${x}" x2="${x}" y1="${24 - h / 2}" y2="${24 + h / 2}" stroke="#000" stroke-width="${width}" stroke-linecap="round"/>`;
    })
    .join('');

const LIVE = drawing(100, 48, `<circle cx="9" cy="24" r="6.5" fill="#000"/>${word('LIVE', 25, 32, 23, 1.2)}`);

const LOSSLESS = drawing(156, 48, waveform([8, 16, 24, 14, 30, 20, 26, 12, 18, 8], 2.4, 8, 5.6) + word('LOSSLESS', 68, 29, 15, 0.7));

const HI_RES = drawing(
  144,
  48,
  waveform([6, 10, 16, 22, 14, 28, 20, 32, 24, 30, 18, 26, 14, 20, 10, 14, 6], 2.1, 6, 3.4) +
    word('HI-RES', 66, 21, 12, 0.7) +
    word('LOSSLESS', 66, 36, 12, 0.7),
);

const CUSTOM_TAG = drawing(
  48,
  48,
  '<path d="M8 8h16l16 16-16 16L8 24z" fill="none" stroke="#000" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>' +
    '<circle cx="17" cy="17" r="2.5" fill="none" stroke="#000" stroke-width="2.4"/>',
);

const BADGES: Record<string, { label: string; kind: string; image: string }> = {
  vinyl: { label: 'Vinyl rip', kind: 'vinyl-rip', image: vinylRip },
  cd: { label: 'CD rip', kind: 'cd-rip', image: cdRip },
  digital: { label: 'Digital purchase', kind: 'digital-purchase', image: digitalPurchase },
  live: { label: 'Live release', kind: 'live', image: LIVE },
  explicit: { label: 'Explicit content', kind: 'explicit', image: explicit },
  lossless: { label: 'Lossless audio', kind: 'lossless', image: LOSSLESS },
  'hi-res-lossless': { label: 'Hi-Res Lossless audio', kind: 'hi-res-lossless', image: HI_RES },
};

function badgeDescription(badge: string) {
  return BADGES[badge.toLowerCase()] ?? { label: badge, kind: 'custom-tag', image: CUSTOM_TAG };
}

export function AlbumBadges({ badges, onEditSourceTags }: { badges: readonly string[]; onEditSourceTags?(): void }) {
  if (badges.length === 0 && !onEditSourceTags) return null;
  return (
    <div className="album-badges album-badges-hero" aria-label="Album badges">
      {badges.map((badge) => {
        const { label, kind, image } = badgeDescription(badge);
        // The picture stays invisible and only sizes the box; the stylesheet paints the accent through it.
        const mask = { '--badge-mask': `url("${image}")` } as CSSProperties;
        return (
          <span key={badge} className="album-badge" role="img" aria-label={label} title={label}>
            <span className="album-badge-symbol">
              <span className={`album-badge-art album-badge-art-${kind}`} aria-hidden="true" style={mask}>
                <img className="album-badge-art-sizing" src={image} alt="" />
              </span>
            </span>
          </span>
        );
      })}
      {onEditSourceTags && (
        <button
          type="button"
          className="album-badge-edit"
          title="Edit source tags"
          aria-label="Edit source tags"
          onClick={rowClick(onEditSourceTags)}
        >
          <Icon name="edit" size={18} />
        </button>
      )}
    </div>
  );
}
