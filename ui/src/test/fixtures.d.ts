// The types of the record builders in fixtures.js.
import type { AppBootstrapState, AppSettings, BootstrapPayload, SavedPlaylist, Track } from '../types';

export function makeTrack(overrides: Partial<Track> & { path: string }): Track;
export function makeSettings(overrides?: Partial<AppSettings>): AppSettings;
export function makePlaylist(overrides: Partial<SavedPlaylist> & { id: string }): SavedPlaylist;
export function makeBootstrap(tracks?: Track[], overrides?: Partial<BootstrapPayload>): BootstrapPayload;
export function makeAppState(bootstrap?: BootstrapPayload, overrides?: Partial<AppBootstrapState>): AppBootstrapState;
