// Saves the interface's play session and, with the library server as source, follows the one
// session the server shares between devices. A signature of the last known session and its update
// time keep the two directions from echoing each other.
import { useCallback, useEffect, useRef, useState } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import { errorMessage } from '../bridge/errors';
import type { ConnectionLink } from '../connection/links';
import type { PlayerSource } from '../connection/playerSource';
import type { BootstrapPayload, PlaybackSession } from '../types';
import { isNewerTimestamp, normalizeSession, sessionSignature } from './session';
import type { PlaybackController } from './usePlaybackController';

export const SAVE_DELAY_WITH_TRACK_MS = 900;
export const SAVE_DELAY_WITHOUT_TRACK_MS = 150;
/** While a local queue plays, its position is saved at least this often. */
export const SAVE_MAX_WAIT_MS = 10000;

/** What is played, without where in it: a change here is saved soon even while positions keep coming. */
const playedSignature = (session: PlaybackSession) => sessionSignature({ ...session, position_seconds: 0, paused: false });
export const REFRESH_INTERVAL_MS = 15000;
export const REFRESH_MIN_SPACING_MS = 1500;

export interface SessionPersistenceInputs {
  playback: Pick<PlaybackController, 'session' | 'currentPath' | 'isPlaying' | 'sessionRestored' | 'engine' | 'lookup'>;
  /** Whether the session is shared through a server, which one, and whether it is out of reach. */
  source: Pick<PlayerSource, 'sharesSession' | 'backendUrl' | 'offline'>;
  /**
   * The settings saves (the native side answers a refresh for the settings it has stored), their
   * generation, and whether the drawn library is about to be replaced: no server session is read
   * or applied meanwhile.
   */
  connection: Pick<ConnectionLink, 'settingsSaved' | 'settingsGeneration' | 'libraryBeingReplaced'>;
  setAppState(update: (current: BootstrapPayload | null) => BootstrapPayload | null): void;
  setStatus(text: string): void;
}

export function useSessionPersistence({ playback, source, connection, setAppState, setStatus }: SessionPersistenceInputs) {
  const { engine, session, currentPath, isPlaying, sessionRestored, lookup } = playback;
  const [serverSessionReady, setServerSessionReady] = useState(false);
  const serverSessionReadyRef = useRef(false);
  const lastUpdatedAt = useRef<string | number | null>(null);
  const lastSignature = useRef<string | null>(null);
  const sourceRef = useRef(source);
  sourceRef.current = source;
  const sessionRef = useRef(session);
  sessionRef.current = session;

  const markReady = useCallback((ready: boolean) => {
    serverSessionReadyRef.current = ready;
    setServerSessionReady(ready);
  }, []);

  const persistSession = useCallback(
    (toSave: PlaybackSession) => {
      const savedAt = new Date().toISOString();
      const previous = lastUpdatedAt.current;
      if (sourceRef.current.sharesSession) {
        // Set before sending, so that a refresh reporting this very session is known as our own.
        lastUpdatedAt.current = savedAt;
        lastSignature.current = sessionSignature(toSave);
      }
      return NativeBridge.savePlaybackSession(toSave).then(
        () => undefined,
        (reason) => {
          if (sourceRef.current.sharesSession && lastUpdatedAt.current === savedAt) {
            lastUpdatedAt.current = previous;
            lastSignature.current = null;
          }
          setStatus(errorMessage(reason));
        },
      );
    },
    [setStatus],
  );

  // Save schedule: once the session has stood still for a moment.
  const saveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const saveDeadline = useRef<number | null>(null);
  const savedPlayed = useRef<string | null>(null);
  const cancelSave = useCallback(() => {
    if (saveTimer.current !== null) clearTimeout(saveTimer.current);
    saveTimer.current = null;
  }, []);
  const saveNow = useCallback(() => {
    cancelSave();
    saveDeadline.current = null;
    const toSave = sessionRef.current;
    // Checked again as it goes out: a server session taken over since it was scheduled is not ours to send.
    if (sourceRef.current.sharesSession && (!serverSessionReadyRef.current || sessionSignature(toSave) === lastSignature.current)) return;
    savedPlayed.current = playedSignature(toSave);
    void persistSession(toSave);
  }, [cancelSave, persistSession]);

  const signature = sessionSignature(session);
  useEffect(() => {
    cancelSave();
    if (!sessionRestored) return;
    if (source.sharesSession && (!serverSessionReady || isPlaying || signature === lastSignature.current)) {
      saveDeadline.current = null;
      return;
    }
    let delay = currentPath !== null ? SAVE_DELAY_WITH_TRACK_MS : SAVE_DELAY_WITHOUT_TRACK_MS;
    if (!source.sharesSession) {
      // Position reports keep moving a playing session; waiting for it to stand still would never
      // save. A new queue or track is saved soon after it came (a reloaded page restores it), its
      // position at least every few seconds.
      const now = Date.now();
      saveDeadline.current ??= now + SAVE_MAX_WAIT_MS;
      if (playedSignature(sessionRef.current) !== savedPlayed.current) {
        saveDeadline.current = Math.min(saveDeadline.current, now + SAVE_DELAY_WITH_TRACK_MS);
      }
      delay = Math.min(delay, Math.max(saveDeadline.current - now, 0));
    }
    saveTimer.current = setTimeout(saveNow, delay);
  }, [signature, sessionRestored, source.sharesSession, serverSessionReady, isPlaying, currentPath, cancelSave, saveNow]);

  // A save still waiting goes out when the page is hidden or closed.
  useEffect(() => {
    const flushPending = () => {
      if (saveTimer.current !== null && (document.hidden || document.visibilityState === 'hidden')) saveNow();
    };
    const onPageHide = () => saveTimer.current !== null && saveNow();
    document.addEventListener('visibilitychange', flushPending);
    window.addEventListener('pagehide', onPageHide);
    return () => {
      document.removeEventListener('visibilitychange', flushPending);
      window.removeEventListener('pagehide', onPageHide);
      cancelSave();
    };
  }, [saveNow, cancelSave]);

  // A new server or a switch of mode: nothing is saved until the server answered a refresh.
  useEffect(() => {
    markReady(false);
    lastUpdatedAt.current = null;
    lastSignature.current = null;
  }, [source.backendUrl, source.sharesSession, markReady]);

  // Refresh schedule: take over the server's session when it is newer and nothing plays here.
  const refreshInFlight = useRef(false);
  const lastRefreshAt = useRef(Number.NEGATIVE_INFINITY);
  useEffect(() => {
    if (!source.sharesSession || source.offline || !sessionRestored) return;
    let stopped = false;
    const attempt = async () => {
      if (engine.requests.pending || (serverSessionReadyRef.current && engine.playing())) return;
      if (connection.libraryBeingReplaced()) return;
      const now = Date.now();
      if (refreshInFlight.current || now - lastRefreshAt.current < REFRESH_MIN_SPACING_MS) return;
      refreshInFlight.current = true;
      lastRefreshAt.current = now;
      const settingsGeneration = connection.settingsGeneration();
      const generation = engine.requests.latest;
      const chainTail = engine.chain.last;
      // An answer given for other settings than those drawn (a switch of mode still being saved, or
      // changed meanwhile) says nothing about this server's session.
      const stale = () => stopped || connection.settingsGeneration() !== settingsGeneration || connection.libraryBeingReplaced();
      try {
        await connection.settingsSaved();
        if (stale()) return;
        const snapshot = await NativeBridge.refreshBackendPlaybackSession();
        if (stale()) return;
        markReady(true);
        if (!snapshot || engine.requests.latest !== generation || engine.chain.last !== chainTail) return;
        if (engine.requests.pending || engine.playing()) return;
        const remote = normalizeSession(snapshot.session);
        if (sessionSignature(remote) === lastSignature.current) {
          lastUpdatedAt.current = snapshot.updated_at;
          return;
        }
        if (!isNewerTimestamp(snapshot.updated_at, lastUpdatedAt.current)) return;
        lastUpdatedAt.current = snapshot.updated_at;
        lastSignature.current = sessionSignature({ ...remote, paused: true });
        setAppState((current) => current && { ...current, playback_session: remote });
        // Entries this library does not know are left out of the queue; what it then holds is still
        // the server's session, not a change to send back.
        if (await engine.takeOverSession(remote)) lastSignature.current = sessionSignature(engine.derived().session);
      } catch {
        // The next attempt comes on the schedule.
      } finally {
        refreshInFlight.current = false;
      }
    };
    const attemptWhenShown = () => !document.hidden && void attempt();
    void attempt();
    const timer = setInterval(() => void attempt(), REFRESH_INTERVAL_MS);
    window.addEventListener('focus', attemptWhenShown);
    document.addEventListener('visibilitychange', attemptWhenShown);
    return () => {
      stopped = true;
      clearInterval(timer);
      window.removeEventListener('focus', attemptWhenShown);
      document.removeEventListener('visibilitychange', attemptWhenShown);
    };
  }, [source.sharesSession, source.offline, sessionRestored, currentPath, isPlaying, lookup, engine, markReady, connection, setAppState]);

  return { serverSessionReady, persistSession };
}
