// Volume, mute and output device: a change shows at once and is put back when the player refuses it;
// what the player reports is followed.
import { NativeBridge } from '../bridge/nativeBridge';
import type { PlaybackState } from '../types';
import type { PlayerCells } from './derive';
import type { PlayerState } from './playerState';
import { DEFAULT_VOLUME, SYSTEM_DEFAULT_DEVICE, normalizeDevices } from './session';

export const finiteOr = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
const clampVolume = (value: unknown) => Math.min(Math.max(finiteOr(value, 0), 0), 100);

export class Mixer {
  constructor(
    private readonly state: PlayerState,
    private readonly reportFailure: (reason: unknown) => void,
  ) {}

  private optimistic(patch: Partial<PlayerCells>, send: () => Promise<unknown>) {
    const cells = this.state.cells;
    const previous = Object.fromEntries(Object.keys(patch).map((key) => [key, cells[key as keyof PlayerCells]]));
    this.state.update(patch);
    return send().then(
      () => undefined,
      (reason) => {
        this.state.update(previous);
        this.reportFailure(reason);
      },
    );
  }

  setVolume = (value: number) => {
    const volume = clampVolume(value);
    return this.optimistic({ volume }, () => NativeBridge.setPlaybackVolume(volume));
  };

  toggleMute = () => {
    const muted = !this.state.cells.muted;
    return this.optimistic({ muted }, () => NativeBridge.setPlaybackMuted(muted));
  };

  selectAudioDevice = (name: string) => this.optimistic({ audioDeviceName: name }, () => NativeBridge.setAudioDevice(name));

  /** Follows a reported mixer property; false for a property that is not the mixer's. */
  applyProperty(name: string, data: unknown): boolean {
    switch (name) {
      case 'volume':
        this.state.update({ volume: typeof data === 'number' && !Number.isNaN(data) ? clampVolume(data) : DEFAULT_VOLUME });
        return true;
      case 'mute':
        this.state.update({ muted: data === true });
        return true;
      case 'audio-device':
        if (typeof data === 'string' && data !== '') this.state.update({ audioDeviceName: data });
        return true;
      case 'audio-device-list': {
        const devices = normalizeDevices(data);
        if (devices.length) this.state.update({ audioDevices: devices });
        return true;
      }
    }
    return false;
  }

  /** Volume, mute and devices of a full player state: all the first read at start takes over. */
  applyState(state: PlaybackState) {
    this.state.update({
      volume: clampVolume(state.volume),
      muted: state.muted,
      audioDeviceName: state.audio_device || SYSTEM_DEFAULT_DEVICE.name,
      audioDevices: state.audio_devices?.length ? state.audio_devices : [SYSTEM_DEFAULT_DEVICE],
    });
  }
}
