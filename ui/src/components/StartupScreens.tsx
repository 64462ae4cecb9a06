import { isConnectivityError } from '../bridge/errors';

export function LoadingScreen() {
  return <div className="fullscreen-message">Loading…</div>;
}

/** A start that failed over the library server, rather than over the local database. */
function failedOverBackend(error: string | null): boolean {
  return error !== null && (isConnectivityError(error) || /\b(backend|server)\b/i.test(error));
}

export function StartupFailureScreen({ error }: { error: string | null }) {
  return (
    <div className="fullscreen-message">
      <div className="startup-failure-card" role="alert">
        <p className="startup-failure-eyebrow">Startup problem</p>
        <h1 className="startup-failure-title">Dusklane Audio Library couldn't finish launching</h1>
        <p className="startup-failure-detail">{error ?? 'The app failed to initialize.'}</p>
        {failedOverBackend(error) ? (
          <p className="startup-failure-hint">
            If your homeserver is offline, bring it back and relaunch Dusklane Audio Library. Once the app has connected at least once, it
            will reuse its cached library and downloaded tracks for offline playback.
          </p>
        ) : (
          <p className="startup-failure-hint">
            Dusklane Audio Library keeps your library in a local database file, ~/.local/share/org.dusklane.audiolibrary/library.sqlite. If
            that file was damaged or written by a newer version of the app, restore it from a backup or use that newer version, then
            relaunch.
          </p>
        )}
      </div>
    </div>
  );
}

export function OfflineBanner({ notice }: { notice: string }) {
  return (
    <div className="connection-banner" role="status">
      <strong className="connection-banner-title">Offline mode</strong>
      <span className="connection-banner-text">
        {notice} Dusklane Audio Library will switch back automatically when the homeserver is reachable again.
      </span>
    </div>
  );
}
