// A change of playback quality reloads the loaded queue in the new quality once the settings saves and
// the player's operations are done. The reload stays owed until a load in that quality succeeded.
import { whenSettled } from '../bridge/errors';
import type { AudioQuality } from '../types';
import type { PlayerLink } from './links';

const qualityName = (quality: AudioQuality) => (quality === 'original' ? 'Original' : 'Streaming');

export class QualityReload {
  private applied: AudioQuality | null = null;
  private pending: AudioQuality | null = null;
  private chain: Promise<unknown> = Promise.resolve();

  /** A playback quality whose queue reload is still owed, or null. */
  get owed(): AudioQuality | null {
    return this.pending;
  }

  /** The native side plays in this quality from now on. */
  apply(quality: AudioQuality) {
    this.applied = quality;
  }

  request(quality: AudioQuality) {
    this.pending = quality;
  }

  cancel() {
    this.pending = null;
  }

  /** A player load succeeded: it satisfied a reload owed in the applied quality. */
  loadSucceeded() {
    if (this.pending === this.applied) this.pending = null;
  }

  /** Reloads after every earlier reload, once `settled` resolves and the player is idle. */
  reload(settled: () => Promise<unknown>, player: () => PlayerLink) {
    const reload = whenSettled(this.chain).then(async () => {
      await settled();
      const link = player();
      await link.waitForIdle();
      const quality = this.pending;
      if (quality === null) return;
      if (!link.isLoaded()) {
        this.pending = null;
        return;
      }
      const loaded = await link.reloadQueue(`Playback quality updated · ${qualityName(quality)} quality · current queue reloaded`);
      if (loaded && this.pending === quality) this.pending = null;
    });
    this.chain = reload;
    return reload;
  }
}
