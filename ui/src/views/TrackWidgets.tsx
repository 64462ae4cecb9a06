// The per-track widgets of every track row: number, favourite, stars, offline toggle and BPM menu.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { starLabel } from '../library/format';
import { bpmText, vibeForBpm } from '../library/tempo';
import type { MetadataEditMode, Track } from '../types';
import type { BpmAdjustment } from '../actions/useTrackEdits';
import { Icon } from '../components/icons';
import { PlayingIndicator } from '../components/indicators';
import '../styles/views.css';

/** Row buttons act on their own; the click never reaches the row. */
export const rowClick = (action: () => void) => (event: MouseEvent) => {
  event.stopPropagation();
  action();
};

const RING_RADIUS = 12;
const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

export interface TrackNumberIndicatorProps {
  value: number | string;
  isCurrent: boolean;
  downloadState: 'active' | 'idle';
  progressRatio?: number | null;
}

export function TrackNumberIndicator({ value, isCurrent, downloadState, progressRatio }: TrackNumberIndicatorProps) {
  const ratio = typeof progressRatio === 'number' && Number.isFinite(progressRatio) ? Math.min(1, Math.max(0, progressRatio)) : null;
  const active = downloadState === 'active';
  return (
    <span className={`track-number-indicator${active ? ' is-active' : ''}`}>
      {active && !isCurrent && (
        <svg className={`track-number-indicator-ring${ratio === null ? ' is-indeterminate' : ''}`} viewBox="0 0 28 28" aria-hidden="true">
          <circle className="track-number-indicator-ring-track" cx="14" cy="14" r={RING_RADIUS} />
          {ratio === null ? (
            <circle className="track-number-indicator-ring-progress is-spinning" cx="14" cy="14" r={RING_RADIUS} />
          ) : (
            <circle
              className="track-number-indicator-ring-progress"
              cx="14"
              cy="14"
              r={RING_RADIUS}
              strokeDasharray={RING_CIRCUMFERENCE}
              strokeDashoffset={RING_CIRCUMFERENCE * (1 - ratio)}
            />
          )}
        </svg>
      )}
      <span className="track-number-indicator-value">{isCurrent ? <PlayingIndicator /> : value}</span>
    </span>
  );
}

export interface FavoriteButtonProps {
  track: Track;
  disabled?: boolean;
  onToggleFavorite?(track: Track, favorite: boolean): void;
}

export function FavoriteButton({ track, disabled = false, onToggleFavorite }: FavoriteButtonProps) {
  const label = track.is_favorite ? `Remove ${track.title} from favourites` : `Mark ${track.title} as favourite`;
  return (
    <button
      type="button"
      className={`row-icon-button track-favorite${track.is_favorite ? ' is-active' : ''}`}
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={rowClick(() => onToggleFavorite?.(track, !track.is_favorite))}
    >
      <Icon name="heart" filled={track.is_favorite} size={18} />
    </button>
  );
}

export interface RatingStarsProps {
  track: Track;
  disabled?: boolean;
  onSetRating?(track: Track, rating: number | null): void;
}

export function RatingStars({ track, disabled = false, onSetRating }: RatingStarsProps) {
  const rating = track.rating ?? 0;
  return (
    <span className="track-rating" role="group" aria-label={`Rating for ${track.title}`}>
      {[1, 2, 3, 4, 5].map((n) => {
        // The star of the current rating clears it; every other star sets its number.
        const clears = n === rating;
        const title = `${clears ? 'Clear' : 'Set'} ${starLabel(n).toLowerCase()} rating`;
        return (
          <button
            key={n}
            type="button"
            className={`track-rating-star${rating >= n ? ' is-filled' : ''}`}
            title={title}
            aria-label={`${title} for ${track.title}`}
            disabled={disabled}
            onClick={rowClick(() => onSetRating?.(track, clears ? null : n))}
          >
            <Icon name="star" filled={rating >= n} size={18} />
          </button>
        );
      })}
    </span>
  );
}

export interface OfflineToggleButtonProps {
  track: Track;
  downloaded: boolean;
  disabled?: boolean;
  onToggleOffline(track: Track, download: boolean): void;
}

export function OfflineToggleButton({ track, downloaded, disabled = false, onToggleOffline }: OfflineToggleButtonProps) {
  const label = downloaded ? `Remove offline copy of ${track.title}` : `Download ${track.title} for offline playback`;
  return (
    <button
      type="button"
      className={`row-icon-button track-offline${downloaded ? ' is-active' : ''}`}
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={rowClick(() => onToggleOffline(track, !downloaded))}
    >
      <Icon name="download" size={18} />
    </button>
  );
}

/** Closes a popup on a press outside its element or on Escape, while it is open. */
export function useDismiss(open: boolean, close: () => void, ...inside: { current: Element | null }[]) {
  // A menu drawn elsewhere in the page (above every list) counts as inside its control.
  const areas = useRef(inside);
  areas.current = inside;
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (!areas.current.some((area) => area.current?.contains(event.target as Node))) close();
    };
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && close();
    window.addEventListener('pointerdown', onPointer);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPointer);
      window.removeEventListener('keydown', onKey);
    };
  }, [open, close]);
}

const UNMEASURED_MENU_HEIGHT = 220;
const UNMEASURED_MENU_WIDTH = 200;
/** Space between the chip and its menu, and the least space kept between the menu and the window's edges. */
const MENU_GAP = 6;
const WINDOW_MARGIN = 8;

export interface MenuPlacement {
  upward: boolean;
  style: CSSProperties;
}

/**
 * Where a chip's menu goes in the window: below the chip when the space there holds the menu (with room
 * to spare) or is the larger side, else above it; right-aligned with the chip but never past the window's
 * edges, and never taller than the side it opens to. The space below ends at `floor`: the top of the player
 * bar that floats over the window's bottom, which would cover the menu's last items.
 */
export function menuPlacement(
  chip: DOMRect,
  menu: HTMLElement | null,
  view: { width: number; height: number },
  floor: number = view.height,
): MenuPlacement {
  const below = floor - chip.bottom;
  const height = menu?.offsetHeight || UNMEASURED_MENU_HEIGHT;
  const width = menu?.offsetWidth || UNMEASURED_MENU_WIDTH;
  const upward = !(below >= height + 16 || below >= chip.top);
  const right = Math.max(WINDOW_MARGIN, Math.min(view.width - chip.right, view.width - width - WINDOW_MARGIN));
  const room = (upward ? chip.top : below) - MENU_GAP - WINDOW_MARGIN;
  const style: CSSProperties = upward
    ? { bottom: view.height - chip.top + MENU_GAP, right, maxHeight: room }
    : { top: chip.bottom + MENU_GAP, right, maxHeight: room };
  return { upward, style };
}

/** The top of the player bar when it lies below `y`, else the window's bottom. */
function floorBelow(y: number) {
  const bar = document.querySelector('.player-bar')?.getBoundingClientRect();
  return bar && bar.top > y ? bar.top : window.innerHeight;
}

export interface BpmChipMenuProps {
  track: Track;
  metadataEditMode: MetadataEditMode;
  disabled?: boolean;
  onAdjust?(track: Track, adjustment: BpmAdjustment): void;
  onOpenEditor?(track: Track): void;
}

export function BpmChipMenu({ track, metadataEditMode, disabled = false, onAdjust, onOpenEditor }: BpmChipMenuProps) {
  const [open, setOpen] = useState(false);
  const group = useRef<HTMLSpanElement>(null);
  const chip = useRef<HTMLButtonElement>(null);
  const close = useCallback(() => setOpen(false), []);

  const b = bpmText(track.bpm);
  const vibe = vibeForBpm(track.bpm)?.label ?? null;
  const chipTitle = b ? `${b} BPM${vibe ? ` · ${vibe}` : ''}` : 'Set BPM';
  const chipName = b ? `BPM ${b}${vibe ? `, ${vibe}` : ''}. Open BPM correction options for ${track.title}` : `Set BPM for ${track.title}`;

  return (
    <span
      ref={group}
      className={`track-bpm-adjust${track.bpm_overridden ? ' is-overridden' : ''}`}
      role="group"
      aria-label={`BPM correction for ${track.title}`}
    >
      <button
        ref={chip}
        type="button"
        className={`track-bpm-chip${open ? ' is-open' : ''}`}
        title={chipTitle}
        aria-label={chipName}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={rowClick(() => (open ? close() : setOpen(true)))}
      >
        {b ? `${b} BPM` : 'Set BPM'}
      </button>
      {open && (
        <BpmMenu
          track={track}
          metadataEditMode={metadataEditMode}
          disabled={disabled}
          onAdjust={onAdjust}
          onOpenEditor={onOpenEditor}
          heading={`${b ? `${b} BPM` : 'BPM'}${vibe ? ` · ${vibe}` : ''}`}
          group={group}
          chip={chip}
          close={close}
        />
      )}
    </span>
  );
}

// The open menu of a BPM chip, mounted only while open: every row has a chip, and its placement and
// dismissal hooks need not run for the closed ones.
interface BpmMenuProps extends BpmChipMenuProps {
  heading: string;
  group: { current: Element | null };
  chip: { current: Element | null };
  close(): void;
}

function BpmMenu({ track, metadataEditMode, disabled = false, onAdjust, onOpenEditor, heading, group, chip, close }: BpmMenuProps) {
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const panel = useRef<HTMLDivElement>(null);
  useDismiss(true, close, group, panel);

  const place = useCallback(() => {
    const rect = chip.current?.getBoundingClientRect();
    if (!rect) return;
    const view = { width: window.innerWidth, height: window.innerHeight };
    setPlacement(menuPlacement(rect, panel.current, view, floorBelow(rect.bottom)));
  }, [chip]);
  useLayoutEffect(() => {
    place();
    const frame = requestAnimationFrame(place);
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [place]);

  const bpm = track.bpm;
  const hasBpm = bpm !== null && bpm !== undefined;
  const half = hasBpm ? Math.max(1, Math.round(bpm / 2)) : null;
  const double = hasBpm ? Math.max(1, bpm * 2) : null;
  const writesFiles = metadataEditMode === 'write_to_files';
  const option = (label: string, unavailable: boolean, action: () => void) => (
    <button
      type="button"
      role="menuitem"
      className="track-bpm-menu-option"
      disabled={disabled || unavailable}
      onClick={rowClick(() => {
        close();
        action();
      })}
    >
      {label}
    </button>
  );

  // Drawn at the end of the page, over every row: a row's own drawing box would clip the menu or let the
  // rows after it cover it.
  return createPortal(
    <div
      ref={panel}
      className={`track-bpm-menu-panel${placement?.upward ? ' is-upward' : ''}`}
      role="menu"
      aria-label={`BPM options for ${track.title}`}
      style={placement?.style ?? { visibility: 'hidden' }}
      onClick={(event) => event.stopPropagation()}
    >
      <div className="track-bpm-menu-title">{heading}</div>
      {option((bpm ?? 0) > 0 ? 'Edit BPM…' : 'Set BPM…', false, () => onOpenEditor?.(track))}
      {option(half === null ? 'Halve BPM' : `Halve to ${half} BPM`, half === null, () => onAdjust?.(track, 'half'))}
      {option(double === null ? 'Double BPM' : `Double to ${double} BPM`, double === null, () => onAdjust?.(track, 'double'))}
      {!writesFiles && option('Reset to imported BPM', !track.bpm_overridden, () => onAdjust?.(track, 'reset'))}
      <div className="track-bpm-menu-footnote">{writesFiles ? 'Saving into music files' : 'Saving in Dusklane Audio Library only'}</div>
    </div>,
    document.body,
  );
}
