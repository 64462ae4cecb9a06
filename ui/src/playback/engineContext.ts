// What the playback controller reads of the rest of the interface.
import type { PlayerSource } from '../connection/playerSource';
import type { ToastTone } from '../services/status';
import type { Track } from '../types';

/** What the controller reads of the rest of the interface, fresh at every use. */
export interface EngineContext {
  lookup: ReadonlyMap<string, Track>;
  libraryTracks: readonly Track[];
  /** The track list as the tracks screen currently filters it. */
  filteredTracks: readonly Track[];
  /** What the tracks play from and which server steps apply. */
  source: PlayerSource;
  /** The tail of the settings saves; loads wait for it. */
  settingsSaveChain(): Promise<unknown>;
  backendSettingsGeneration(): number;
  /** Keeps the tracks that suit the season, for shuffle-play-all. */
  inSeason(tracks: readonly Track[]): Track[];
  random(): number;
  setStatus(text: string): void;
  showToast(message: string, tone: ToastTone, persistent: boolean, owner: 'playback'): number;
  replaceToastMessage(id: number, message: string): void;
  /** A load succeeded: a pending playback-quality reload it satisfied is settled. */
  onLoadSucceeded(): void;
  /** Adds one play to the track in the interface's copy of the library. */
  countPlay(path: string, playedAt: string): void;
}
