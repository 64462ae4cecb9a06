// The album screen: hero with badges and genres, the album's description and its tracks by disc.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ignoringFailure } from '../bridge/errors';
import { NativeBridge } from '../bridge/nativeBridge';
import { useAlbumInfo, useCoverArt } from '../artwork/hooks';
import { albumBadgeKeys, albumKeyOfTrack } from '../library/albums';
import { formatDuration, trackTechText } from '../library/format';
import { genreLabelsOfField, trackGenre } from '../library/genres';
import { albumTrackOrder, sortedDistinctTexts } from '../library/listing';
import { sourceTagsOfField } from '../library/sourceTags';
import { vibeClassName, vibeLabelOfTrack } from '../library/tempo';
import type { Track } from '../types';
import { AlbumBadges } from './AlbumBadges';
import { CoverImage, initialOf } from '../components/CoverImage';
import { Icon } from '../components/icons';
import {
  ActionButtons,
  DetailBackdrop,
  RowNumber,
  TrackRowActions,
  isPlayingRow,
  type OfflineRowControls,
  type TrackRowCallbacks,
} from './TrackRowActions';
import { useDismiss } from './TrackWidgets';
import '../styles/views.css';

export interface AlbumDetailViewProps extends TrackRowCallbacks {
  album: string;
  albumKey: string;
  albumArtist: string | null;
  tracks: readonly Track[];
  isMetadataRefreshing: boolean;
  currentPath: string | null;
  isPlaying: boolean;
  isCurrentAlbumCurrent: boolean;
  onBack(): void;
  onPlayTrack(track: Track): void;
  onPlayAlbumNext(): void;
  onAddAlbumToQueue(): void;
  onAddAlbumToPlaylist(): void;
  showOfflineActions?: boolean;
  isBackendOfflineMode: boolean;
  areAllTracksOffline?: boolean;
  hasAnyOfflineTracks?: boolean;
  isOfflineAvailable?(path: string): boolean;
  pendingOfflinePaths?: readonly string[];
  activeOfflineDownloadTrackPath?: string | null;
  activeOfflineDownloadTrackProgress?: number | null;
  onToggleOfflineTrack?(track: Track, download: boolean): void;
  onDownloadAlbumOffline?(): void;
  onRemoveAlbumOffline?(): void;
  isBpmAnalysisRunning: boolean;
  onAnalyzeBpm(tracks: Track[]): void;
  onEditGenre(currentGenre: string | null, suggestedGenres: string[], trackPaths: string[]): void;
  onEditSourceTags(currentTags: string[], suggestedTags: string[], trackPaths: string[]): void;
  onRefreshMetadata(): void;
  onPlayAlbum(): void;
  onShuffleAlbum(): void;
  onOpenArtist(name: string): void;
}

/** "1h 2m" from an hour on, else "{m} min"; "—" for nothing. */
export function albumLengthText(seconds: number): string {
  if (!(seconds > 0)) return '—';
  const minutes = Math.floor(seconds / 60);
  return minutes >= 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : `${minutes} min`;
}

/** The artist met most often among the tracks, the first one met among equals. */
function mostFrequentArtist(tracks: readonly Track[]): string | null {
  const counts = new Map<string, number>();
  for (const track of tracks) if (track.artist) counts.set(track.artist, (counts.get(track.artist) ?? 0) + 1);
  let best: string | null = null;
  for (const [artist, count] of counts) if (best === null || count > counts.get(best)!) best = artist;
  return best;
}

export function describeAlbum(tracks: readonly Track[], albumKey: string, albumArtist: string | null) {
  const albumTracks = tracks.filter((track) => albumKeyOfTrack(track) === albumKey).sort(albumTrackOrder);
  const discs = new Map<number, Track[]>();
  for (const track of albumTracks) {
    const disc = track.disc_number ?? 1;
    discs.set(disc, [...(discs.get(disc) ?? []), track]);
  }
  const genrePills: string[] = [];
  for (const track of albumTracks)
    for (const label of genreLabelsOfField(trackGenre(track))) if (!genrePills.includes(label)) genrePills.push(label);
  const genreValues = sortedDistinctTexts(albumTracks.map(trackGenre));
  return {
    albumTracks,
    discGroups: [...discs].sort(([a], [b]) => a - b),
    displayArtist: albumArtist || mostFrequentArtist(albumTracks),
    severalArtists: new Set(albumTracks.map((t) => t.artist).filter(Boolean)).size > 1,
    totalSeconds: albumTracks.reduce((sum, t) => sum + (t.duration_seconds ?? 0), 0),
    year: albumTracks.find((t) => t.year)?.year ?? null,
    genrePills,
    genreValues,
    currentGenre: genreValues[0] ?? null,
    badges: albumBadgeKeys(albumTracks),
    sourceTags: sortedDistinctTexts(albumTracks.flatMap((t) => sourceTagsOfField(t.source_tags))),
    samplePath: albumTracks[0]?.path ?? null,
  };
}

export function AlbumDetailView(props: AlbumDetailViewProps) {
  const { album, albumKey, albumArtist, isBackendOfflineMode: offline } = props;
  const info = useMemo(() => describeAlbum(props.tracks, albumKey, albumArtist), [props.tracks, albumKey, albumArtist]);
  const { albumTracks, discGroups, displayArtist, samplePath } = info;
  const backdrop = useCoverArt(samplePath);
  const about = useAlbumInfo(album, displayArtist, { autoRefreshOnMiss: !offline });
  const trackPaths = albumTracks.map((t) => t.path);
  const availability = props.areAllTracksOffline ? 'full' : props.hasAnyOfflineTracks ? 'partial' : 'none';
  const offlinePending = albumTracks.some((t) => props.pendingOfflinePaths?.includes(t.path));
  const offlineRow: OfflineRowControls | null =
    props.showOfflineActions && props.onToggleOfflineTrack
      ? {
          isOfflineAvailable: props.isOfflineAvailable ?? (() => false),
          pendingOfflinePaths: props.pendingOfflinePaths ?? [],
          onToggleOffline: props.onToggleOfflineTrack,
        }
      : null;

  const line = [
    info.year,
    albumTracks.length ? `${albumTracks.length} ${albumTracks.length === 1 ? 'track' : 'tracks'}` : null,
    albumLengthText(info.totalSeconds),
  ]
    .filter((part) => part !== null && part !== '')
    .join(' · ');
  const primary = props.isCurrentAlbumCurrent ? (props.isPlaying ? '⏸ Pause' : '▶ Resume') : '▶ Play';
  const bpmLabel = offline ? 'BPM analysis offline' : props.isBpmAnalysisRunning ? '↻ Analyzing BPM…' : 'Analyze BPM';
  const offlineAction = {
    label: props.areAllTracksOffline ? 'Remove offline copy' : props.hasAnyOfflineTracks ? 'Finish offline download' : '↓ Download offline',
    onClick: props.areAllTracksOffline ? props.onRemoveAlbumOffline : props.onDownloadAlbumOffline,
    disabled: offlinePending,
  };
  const editGenre = () => props.onEditGenre(info.currentGenre, info.genreValues, trackPaths);

  return (
    <section className="view album-detail detail-art-page">
      <DetailBackdrop picture={backdrop} onBack={props.onBack} />
      <div className="album-hero">
        <MetadataMenu {...props} fallback={initialOf([album], '◉')} samplePath={samplePath} availability={availability} />
        <div className="album-hero-meta">
          <p className="album-hero-eyebrow">Album</p>
          <h1 className="album-hero-title">{album}</h1>
          {displayArtist && (
            <button type="button" className="album-hero-artist" onClick={() => props.onOpenArtist(displayArtist)}>
              {displayArtist}
              {info.severalArtists ? ' & others' : ''}
            </button>
          )}
          <p className="album-hero-line">{line}</p>
          <AlbumBadges badges={info.badges} onEditSourceTags={() => props.onEditSourceTags(info.sourceTags, info.sourceTags, trackPaths)} />
          {info.genrePills.length > 0 ? (
            <div className="album-hero-genres">
              {info.genrePills.map((label) => (
                <button
                  key={label}
                  type="button"
                  className="album-genre-pill album-genre-pill-button"
                  title={`Edit genres · ${info.currentGenre ?? label}`}
                  onClick={editGenre}
                >
                  {label}
                </button>
              ))}
            </div>
          ) : (
            <div className="album-primary-genre">
              <span className="album-primary-genre-label">Genres</span>
              <span className="album-primary-genre-pill">Not set</span>
              <button type="button" className="album-primary-genre-edit" title="Edit genres" aria-label="Edit genres" onClick={editGenre}>
                <Icon name="edit" size={18} />
              </button>
            </div>
          )}
          <ActionButtons
            className="album-hero-actions"
            actions={[
              { label: primary, onClick: props.onPlayAlbum, primary: true },
              { label: '≫ Play next', onClick: props.onPlayAlbumNext },
              { label: '+ Add to queue', onClick: props.onAddAlbumToQueue },
              { label: '+ Add to playlist', onClick: props.onAddAlbumToPlaylist },
              { label: '⤮ Shuffle', onClick: props.onShuffleAlbum },
              {
                label: bpmLabel,
                onClick: () => props.onAnalyzeBpm(albumTracks),
                disabled: offline || props.isBpmAnalysisRunning || albumTracks.length === 0,
              },
              ...(props.showOfflineActions ? [offlineAction] : []),
            ]}
          />
        </div>
      </div>

      <section className="album-about">
        <h2 className="section-title">About this album</h2>
        {about.info?.description ? (
          <>
            <p className="album-about-text">{about.info.description}</p>
            <SourceLink url={about.info.source_url} />
          </>
        ) : about.loading && !about.retrying ? (
          <p className="muted">Looking up album info…</p>
        ) : (
          <div className="album-about-empty">
            <p>
              No background info found for this album. (We pull these from Wikipedia via MusicBrainz — very obscure releases or non-album
              collections may not have anything.)
            </p>
            <button type="button" className="album-about-retry" disabled={offline || about.retrying} onClick={about.retry}>
              {offline ? 'Offline mode' : about.retrying ? 'Retrying…' : 'Retry lookup'}
            </button>
          </div>
        )}
      </section>

      <section className="album-tracks">
        <h2 className="section-title">Tracks</h2>
        <div className="album-track-groups">
          {discGroups.map(([disc, discTracks]) => (
            <div key={disc} className="album-disc-group">
              {discGroups.length > 1 && <h3 className="album-disc-heading">Disc {disc}</h3>}
              <div className="album-track-list">
                {discTracks.map((track) => (
                  <AlbumTrackRow key={track.id} track={track} view={props} offline={offlineRow} />
                ))}
              </div>
            </div>
          ))}
        </div>
      </section>
    </section>
  );
}

function MetadataMenu(
  props: AlbumDetailViewProps & { fallback: string; samplePath: string | null; availability: 'none' | 'partial' | 'full' },
) {
  const [open, setOpen] = useState(false);
  const media = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, close, media);
  // A different album closes the menu.
  useEffect(close, [props.album, props.albumArtist, close]);
  return (
    <div
      ref={media}
      className="artist-hero-media"
      onContextMenu={(event) => {
        if (props.isBackendOfflineMode) return;
        event.preventDefault();
        setOpen(true);
      }}
    >
      <CoverImage trackPath={props.samplePath} fallback={props.fallback} size="hero" offlineAvailability={props.availability} />
      {open && (
        <div className="artist-image-menu-panel" role="menu" aria-label={`Metadata options for ${props.album}`}>
          <button
            type="button"
            role="menuitem"
            className="artist-image-menu-option"
            disabled={props.isMetadataRefreshing}
            onClick={() => {
              close();
              props.onRefreshMetadata();
            }}
          >
            {props.isMetadataRefreshing ? 'Refreshing metadata…' : 'Refresh metadata from MusicBrainz'}
          </button>
        </div>
      )}
      {props.isMetadataRefreshing && <RefreshOverlay label="Refreshing metadata…" />}
    </div>
  );
}

/** The link to the page a description comes from; a failure to open it is ignored. */
export function SourceLink({ url }: { url: string | null }) {
  if (!url) return null;
  return (
    <button
      type="button"
      className="album-about-link"
      onClick={() => void ignoringFailure(NativeBridge.openExternalUrl(url), 'a link that will not open changes nothing here')}
    >
      Read more on Wikipedia →
    </button>
  );
}

export function RefreshOverlay({ label }: { label: string }) {
  return (
    <div className="artist-image-refresh-overlay">
      <span className="artist-image-refresh-spinner" aria-hidden="true" />
      <span className="artist-image-refresh-label">{label}</span>
    </div>
  );
}

function AlbumTrackRow({ track, view, offline }: { track: Track; view: AlbumDetailViewProps; offline: OfflineRowControls | null }) {
  const playing = isPlayingRow(track, view);
  const tech = trackTechText(track);
  const vibe = vibeLabelOfTrack(track);
  return (
    <div className={`album-track-row${playing ? ' playing' : ''}`}>
      <button type="button" className="album-track-row-main" onClick={() => view.onPlayTrack(track)}>
        <span className="album-track-num">
          <RowNumber track={track} value={track.track_number ?? '—'} activity={view} />
        </span>
        <span className="album-track-copy">
          <span className="album-track-title">{track.title}</span>
          {(tech || vibe) && (
            <span className="album-track-meta muted">
              {tech && <span className="album-track-tech">{tech}</span>}
              {vibe && <span className={`album-track-vibe${tech ? ' has-tech' : ''} ${vibeClassName(track)}`.trim()}>{vibe}</span>}
            </span>
          )}
        </span>
        <span className="album-track-duration">{formatDuration(track.duration_seconds)}</span>
      </button>
      <TrackRowActions {...view} track={track} offline={offline} />
    </div>
  );
}
