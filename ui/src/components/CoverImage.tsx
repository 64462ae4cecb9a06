// A track's cover drawn through the cover cache, with its fallback letter and offline badge.
import { coverArtCache } from '../artwork/artworkCache';
import { useCoverArt } from '../artwork/hooks';
import { useNearViewport } from '../library/hooks';
import type { OfflineAvailability } from '../library/albums';
import { OfflineAvailabilityBadge } from './indicators';

export type ImageMode = 'default' | 'deferred' | 'cache_only';

const COVER_CLASSES: Record<string, string> = {
  hero: 'cover-hero',
  mini: 'mini-player-artwork',
  card: 'card-art',
  queue: 'cover cover-queue',
};

export interface CoverImageProps {
  trackPath: string | null | undefined;
  fallback: string;
  size: string;
  offlineAvailability?: OfflineAvailability;
  imageMode?: ImageMode;
  lazyLoad?: boolean;
}

export function CoverImage({
  trackPath,
  fallback,
  size,
  offlineAvailability = 'none',
  imageMode = 'default',
  lazyLoad = false,
}: CoverImageProps) {
  // A cover already known is shown at once: waiting for the viewport would only cost an observer.
  const known = trackPath != null && coverArtCache.has(trackPath);
  const { ref, near } = useNearViewport<HTMLDivElement>(lazyLoad && !known);
  const url = useCoverArt(trackPath, { cacheOnly: imageMode === 'cache_only', defer: imageMode === 'deferred', enabled: near });
  return (
    <div ref={ref} className={COVER_CLASSES[size] ?? 'cover'}>
      {url ? <img className="cover-img" src={url} alt="" /> : fallback}
      <OfflineAvailabilityBadge availability={offlineAvailability} size={size} />
    </div>
  );
}

/** The upper-cased first character of the first present text, or the given mark. */
export const initialOf = (texts: (string | null | undefined)[], mark: string) => {
  const text = texts.find((t) => t);
  return text ? [...text][0].toUpperCase() : mark;
};
