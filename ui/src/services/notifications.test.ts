import { act, renderHook } from '@testing-library/react';
import { isOfflineNotice, isSilentStatus, statusTone } from './status';
import { useNotifications } from './useNotifications';
import { useBpmProgressToast } from './useBpmProgressToast';
import type { AnalysisProgress } from '../types';

describe('status texts', () => {
  it.each([
    ['Failed to open external URL: no opener', 'error'],
    ['Selected folder does not exist', 'error'],
    ['No tracks are available for BPM analysis', 'warning'],
    ['That album is already playing', 'warning'],
    ['Added to queue · Blue Train', 'success'],
    ['Mini player unpinned', 'success'],
    ['Repeat all', 'info'],
    ['Shuffle on', 'info'],
    ['Backend authentication is temporarily throttled · try again in 42s', 'info'],
    ['Dusklane Audio Library backend offline · using 3 offline tracks', 'info'],
  ])('%j has tone %s', (text, tone) => expect(statusTone(text)).toBe(tone));

  it.each([
    ['Playing Blue Train', true],
    ['Shuffle play · Blue Train', true],
    ['  That album is already playing ', true],
    ['Playlist saved', false],
    ['Selected folder does not exist', false],
    ['Playing failed: Unable to acquire player state', false],
    ['', false],
  ])('%j silent: %s', (text, silent) => expect(isSilentStatus(text)).toBe(silent));

  it.each([
    ['Dusklane Audio Library backend unreachable · offline mode active', true],
    ['Backend offline · using 1 offline track', true],
    ["Dusklane Audio Library couldn't reach the configured homeserver, so offline mode is active", true],
    ['Using 3 tracks', false],
  ])('%j offline notice: %s', (text, notice) => expect(isOfflineNotice(text)).toBe(notice));
});

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('turns each status into a new toast and drops silent ones', () => {
    const { result } = renderHook(() => useNotifications());
    act(() => result.current.setStatus('Playlist saved'));
    const first = result.current.toast!;
    act(() => result.current.setStatus('Playlist saved'));
    expect(result.current.toast!.id).toBeGreaterThan(first.id);
    expect(result.current.toast).toMatchObject({ message: 'Playlist saved', tone: 'success' });
    act(() => result.current.setStatus('Playing Blue Train'));
    expect(result.current.toast!.message).toBe('Playlist saved');
  });

  it('times each toast from its own appearance', () => {
    const { result } = renderHook(() => useNotifications());
    act(() => result.current.setStatus('Playlist saved'));
    act(() => void vi.advanceTimersByTime(2000));
    act(() => result.current.setStatus('Repeat all'));
    act(() => void vi.advanceTimersByTime(3199));
    expect(result.current.toast?.message).toBe('Repeat all');
    act(() => void vi.advanceTimersByTime(1));
    expect(result.current.toast).toBeNull();
  });

  it('keeps errors and persistent toasts until replaced; an offline notice removes even those', () => {
    const { result } = renderHook(() => useNotifications());
    act(() => result.current.setStatus('Unable to save playlist'));
    act(() => void vi.advanceTimersByTime(60000));
    expect(result.current.toast?.tone).toBe('error');
    act(() => void result.current.showToast('Playback failed', 'error', true, 'playback'));
    act(() => result.current.setStatus('Backend offline · using 2 offline tracks'));
    expect(result.current.toast).toBeNull();
  });

  it('replaces a message only while the toast is still shown', () => {
    const { result } = renderHook(() => useNotifications());
    let id = 0;
    act(() => void (id = result.current.showToast('Playback failed', 'error', true, 'playback')));
    act(() => result.current.replaceToastMessage(id, 'Playback failed · streaming copy unavailable'));
    expect(result.current.toast?.message).toBe('Playback failed · streaming copy unavailable');
    act(() => result.current.setStatus('Saved'));
    act(() => result.current.replaceToastMessage(id, 'late'));
    expect(result.current.toast?.message).toBe('Saved');
  });
});

describe('BPM progress toast', () => {
  const progress = (processed: number, total: number) => ({ processed_tracks: processed, total_tracks: total }) as AnalysisProgress;

  function setup() {
    return renderHook(
      ({ running, p, title }: { running: boolean; p: AnalysisProgress | null; title: string | null }) => {
        const notifications = useNotifications();
        useBpmProgressToast(notifications, running, p, title);
        return notifications;
      },
      { initialProps: { running: false, p: null as AnalysisProgress | null, title: null as string | null } },
    );
  }

  it('waits behind a playback-failure toast and leaves when the run ends', () => {
    const { result, rerender } = setup();
    act(() => void result.current.showToast('Playback failed', 'error', true, 'playback'));
    rerender({ running: true, p: progress(0, 1200), title: null });
    expect(result.current.toast?.owner).toBe('playback');
    act(() => result.current.dismissToast());
    rerender({ running: true, p: progress(1, 1200), title: 'Blue Train' });
    const shown = result.current.toast!;
    expect(shown).toMatchObject({ owner: 'bpm', persistent: true, tone: 'info' });
    expect(shown.message).toBe(`Analyzing BPM · Blue Train · 2 of ${(1200).toLocaleString()}`);
    rerender({ running: true, p: progress(1200, 1200), title: 'Blue Train' });
    expect(result.current.toast).toMatchObject({
      id: shown.id,
      message: `Analyzing BPM · Blue Train · ${(1200).toLocaleString()} of ${(1200).toLocaleString()}`,
    });
    rerender({ running: false, p: progress(1200, 1200), title: null });
    expect(result.current.toast).toBeNull();
  });
});
