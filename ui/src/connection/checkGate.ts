// When the server may be asked about its status: not with incomplete or refused credentials, not
// before a grace period after credentials were typed, and not before a failure's back-off has passed.
import { parseRetryAfterSeconds, type BackendErrorClass } from '../bridge/errors';
import type { AppSettings } from '../types';
import { credentialsComplete } from './backendSettings';

export const CREDENTIAL_GRACE_MS = 5000;
export const OTHER_FAILURE_BACKOFF_MS = 30000;
export const DEFAULT_THROTTLE_SECONDS = 60;

export class CheckGate {
  private credentialsKey: string | null = null;
  private credentialsSeen = false;
  private blocked = false;
  private nextCheckAt = 0;
  private throttledUntil = 0;

  constructor(private readonly now: () => number = Date.now) {}

  /** Follows the credentials shown; complete ones typed now are first checked after the grace period. */
  followCredentials(settings: AppSettings) {
    const key = JSON.stringify([
      settings.library_source,
      settings.tessan_backend_url ?? null,
      settings.tessan_backend_username ?? null,
      settings.tessan_backend_password ?? null,
    ]);
    if (key === this.credentialsKey) return;
    this.credentialsKey = key;
    const complete = credentialsComplete(settings);
    this.blocked = !complete;
    // The first settings seen are not a change: only edits wait for the grace period.
    this.nextCheckAt = complete && this.credentialsSeen ? this.now() + CREDENTIAL_GRACE_MS : 0;
    this.credentialsSeen = true;
  }

  /** Suspends checks after a failure of the given class. */
  backOff(errorClass: BackendErrorClass, message: string) {
    const now = this.now();
    if (errorClass === 'authentication' || errorClass === 'configuration') this.blocked = true;
    else if (errorClass === 'throttled') {
      const until = now + (parseRetryAfterSeconds(message) ?? DEFAULT_THROTTLE_SECONDS) * 1000;
      this.nextCheckAt = until;
      this.throttledUntil = until;
    } else if (errorClass === 'other') this.nextCheckAt = now + OTHER_FAILURE_BACKOFF_MS;
  }

  /** The server answered: every suspension ends. */
  reachable() {
    this.blocked = false;
    this.nextCheckAt = 0;
    this.throttledUntil = 0;
  }

  /** A new address: what the old one said about throttling no longer holds. */
  forgetThrottle() {
    this.throttledUntil = 0;
  }

  get credentialsBlocked() {
    return this.blocked;
  }

  /** A scheduled check may ask the server now. */
  isOpen() {
    const now = this.now();
    return !this.blocked && now >= this.nextCheckAt && now >= this.throttledUntil;
  }

  /** Whole seconds a throttle still holds; 0 or less when none does. Manual checks wait for it too. */
  throttleSeconds() {
    return Math.ceil((this.throttledUntil - this.now()) / 1000);
  }
}
