// Small state marks shared by track rows, covers and the queue: the playing bars and the offline badge.
import type { OfflineAvailability } from '../library/albums';
import { Icon } from './icons';
import '../styles/views.css';

export function PlayingIndicator() {
  return (
    <span className="playing-indicator" aria-hidden="true">
      <span className="playing-indicator-bar" />
      <span className="playing-indicator-bar" />
      <span className="playing-indicator-bar" />
    </span>
  );
}

export function OfflineAvailabilityBadge({ availability, size }: { availability: OfflineAvailability; size: string }) {
  if (availability === 'none') return null;
  const full = availability === 'full';
  const label = full ? 'Available offline' : 'Partially available offline';
  return (
    <span
      className={`offline-available-badge offline-available-badge-${size} ${full ? 'is-full' : 'is-partial'}`}
      title={label}
      aria-label={label}
      role="img"
    >
      <Icon name={full ? 'downloaded' : 'download'} size={18} />
    </span>
  );
}
