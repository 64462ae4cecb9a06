// The heartbeat's schedule: a check right away, then at a fixed interval, when the network comes back,
// and when the window is shown or focused again (at most once per spacing). A key names what the
// schedule serves; a new key restarts it and a null one stops it.
import { raiseConnectivityEvent } from '../bridge/errors';

export const HEARTBEAT_INTERVAL_MS = 3000;
export const FOCUS_CHECK_SPACING_MS = 1200;

interface Schedule {
  key: string;
  stopped: boolean;
  stop(): void;
}

export class Heartbeat {
  private schedule: Schedule | null = null;
  private lastFocusCheckAt = 0;

  /** `check` gets a test telling whether its schedule has since been stopped or replaced. */
  constructor(private readonly check: (stopped: () => boolean) => void) {}

  run(key: string | null) {
    if (key === (this.schedule?.key ?? null)) return;
    this.schedule?.stop();
    this.schedule = key === null ? null : this.start(key);
  }

  private start(key: string): Schedule {
    const schedule: Schedule = { key, stopped: false, stop: () => undefined };
    const check = () => this.check(() => schedule.stopped);
    const focusCheck = () => {
      if (document.hidden) return;
      const now = Date.now();
      if (now - this.lastFocusCheckAt < FOCUS_CHECK_SPACING_MS) return;
      this.lastFocusCheckAt = now;
      check();
    };
    const wentOffline = () => raiseConnectivityEvent("Dusklane Audio Library couldn't reach the configured homeserver.", 'heartbeat');
    // The first check waits for the work that restarted the schedule to finish, so that its in-flight
    // marks are cleared by then.
    const first = setTimeout(check, 0);
    const timer = setInterval(check, HEARTBEAT_INTERVAL_MS);
    window.addEventListener('online', check);
    window.addEventListener('offline', wentOffline);
    window.addEventListener('focus', focusCheck);
    window.addEventListener('pageshow', focusCheck);
    document.addEventListener('visibilitychange', focusCheck);
    schedule.stop = () => {
      schedule.stopped = true;
      clearTimeout(first);
      clearInterval(timer);
      window.removeEventListener('online', check);
      window.removeEventListener('offline', wentOffline);
      window.removeEventListener('focus', focusCheck);
      window.removeEventListener('pageshow', focusCheck);
      document.removeEventListener('visibilitychange', focusCheck);
    };
    return schedule;
  }
}
