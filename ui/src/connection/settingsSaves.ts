// The settings as shown and as the native side last confirmed them, the chain of saves between the
// two, and the generation that grows whenever the server-relevant settings change.
import { whenSettled } from '../bridge/errors';
import { NativeBridge } from '../bridge/nativeBridge';
import type { AppSettings } from '../types';
import { backendSettingsSignature } from './backendSettings';

export class SettingsSaves {
  private shown: AppSettings | null = null;
  private confirmedSettings: AppSettings | null = null;
  private chain: Promise<unknown> = Promise.resolve();
  private generationCount = 0;
  private signature: string | null = null;

  /** The settings as the interface shows them. */
  get latest() {
    return this.shown;
  }

  /** The settings as the native side last confirmed them. */
  get saved() {
    return this.confirmedSettings;
  }

  get generation() {
    return this.generationCount;
  }

  /** The last save; it settles once every save made so far has settled. */
  get tail() {
    return this.chain;
  }

  /** Like `tail`, without its failure. */
  settled() {
    return whenSettled(this.chain);
  }

  /** Follows the settings drawn; a change of the server-relevant ones starts a new generation. */
  follow(settings: AppSettings) {
    this.shown = settings;
    this.followSignature(settings);
  }

  /** Settings the native side answered with (at start and on every reload). */
  confirm(settings: AppSettings) {
    this.confirmedSettings = settings;
    this.shown = settings;
  }

  /** The user changed settings: a new generation starts at once when the server-relevant ones changed. */
  change(next: AppSettings, backendConfigChanged: boolean) {
    this.shown = next;
    if (backendConfigChanged) this.followSignature(next, true);
  }

  /** Saves after every earlier save. */
  save(next: AppSettings): Promise<AppSettings> {
    const save = this.settled()
      .then(() => NativeBridge.saveSettings(next))
      .then((saved) => {
        this.confirmedSettings = saved;
        return saved;
      });
    this.chain = save;
    return save;
  }

  /** The server settings shown are those saved. */
  savedAreShown() {
    return backendSettingsSignature(this.shown) === backendSettingsSignature(this.confirmedSettings);
  }

  private followSignature(settings: AppSettings, always = false) {
    const signature = backendSettingsSignature(settings);
    if (!always && signature === this.signature) return;
    this.signature = signature;
    this.generationCount += 1;
  }
}
