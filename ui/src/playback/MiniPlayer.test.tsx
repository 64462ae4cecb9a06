import { act, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { makeTrack } from '../test/fixtures';
import { PIN_STORAGE_KEY, useMiniPlayer } from './useMiniPlayer';
import { MiniPlayer, type MiniPlayerPlayback } from './MiniPlayer';
import { QueueDrawer } from './QueueDrawer';

interface FakeWindow {
  width: number;
  height: number;
  scale: number;
  resizable: boolean;
  onTop: boolean;
  calls: string[];
  failing: Set<string>;
}

/** A window that remembers what it was told, and logs each call. */
function installFakeWindow(fake: FakeBridge, initial: Partial<FakeWindow> = {}): FakeWindow {
  const win: FakeWindow = { width: 1440, height: 960, scale: 1, resizable: true, onTop: false, calls: [], failing: new Set(), ...initial };
  const call =
    <T,>(name: string, effect: () => T) =>
    async () => {
      win.calls.push(name);
      if (win.failing.has(name)) throw `window ${name} failed`;
      return effect();
    };
  Object.assign(fake.shim.window, {
    innerSize: call('innerSize', () => ({ width: win.width, height: win.height })),
    scaleFactor: call('scaleFactor', () => win.scale),
    isResizable: call('isResizable', () => win.resizable),
    isAlwaysOnTop: call('isAlwaysOnTop', () => win.onTop),
    startDragging: call('startDragging', () => undefined),
  });
  fake.shim.window.setResizable = async (value) => call(`setResizable ${value}`, () => void (win.resizable = value))();
  fake.shim.window.setAlwaysOnTop = async (value) => call(`setAlwaysOnTop ${value}`, () => void (win.onTop = value))();
  fake.shim.window.setSize = async ({ width, height, logical }) =>
    call(`setSize ${width}x${height}${logical ? '' : ' physical'}`, () => {
      win.width = logical ? width * win.scale : width;
      win.height = logical ? height * win.scale : height;
    })();
  return win;
}

const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
  });

function mountMini(initial: Partial<FakeWindow> = {}) {
  const fake = installFakeBridge();
  const win = installFakeWindow(fake, initial);
  const setStatus = vi.fn();
  const closeMenus = vi.fn();
  const hook = renderHook(() => useMiniPlayer({ setStatus, closeMenus }));
  const run = async (operation: (mini: typeof hook.result.current) => unknown) => {
    await act(async () => {
      await operation(hook.result.current);
    });
  };
  return { win, hook, run, setStatus, closeMenus };
}

beforeEach(() => window.localStorage.clear());

describe('entering and leaving the mini player', () => {
  it('shrinks the window and restores it as it was', async () => {
    const h = mountMini({ width: 1200, height: 800 });
    await flush();
    h.win.calls.length = 0;
    await h.run((m) => m.enterMiniPlayer());
    expect(h.hook.result.current.miniPlayerActive).toBe(true);
    expect(h.closeMenus).toHaveBeenCalled();
    expect(h.win.calls.slice(3)).toEqual(['setResizable false', 'setSize 380x420', 'setAlwaysOnTop false']);
    h.win.calls.length = 0;
    await h.run((m) => m.leaveMiniPlayer());
    expect(h.hook.result.current.miniPlayerActive).toBe(false);
    expect(h.win.calls.slice(0, 3)).toEqual(['setAlwaysOnTop false', 'setResizable true', 'setSize 1200x800 physical']);
    expect([h.win.width, h.win.height, h.win.resizable]).toEqual([1200, 800, true]);
  });

  it('keeps the remembered window after a failed entry and reuses it', async () => {
    const h = mountMini({ width: 1000, height: 700 });
    await flush();
    h.win.failing.add('setSize 380x420');
    await h.run((m) => m.enterMiniPlayer());
    expect(h.hook.result.current.miniPlayerActive).toBe(false);
    expect(h.setStatus).toHaveBeenCalledWith('window setSize 380x420 failed');
    h.win.failing.clear();
    h.win.calls.length = 0;
    await h.run((m) => m.enterMiniPlayer());
    expect(h.win.calls).not.toContain('innerSize');
    await h.run((m) => m.leaveMiniPlayer());
    expect([h.win.width, h.win.height]).toEqual([1000, 700]);
  });
});

describe('pinning', () => {
  it.each([
    ['true', true],
    ['TRUE', false],
    ['1', false],
  ])('stored %j reads as pinned: %s', (stored, pinned) => {
    window.localStorage.setItem(PIN_STORAGE_KEY, stored);
    const h = mountMini();
    expect(h.hook.result.current.miniPinned).toBe(pinned);
  });

  it('in the full frame changes only the preference; entering then keeps the window on top', async () => {
    const h = mountMini();
    await flush();
    expect(window.localStorage.getItem(PIN_STORAGE_KEY)).toBe('false');
    h.win.calls.length = 0;
    await h.run((m) => m.toggleMiniPin());
    expect(window.localStorage.getItem(PIN_STORAGE_KEY)).toBe('true');
    expect(h.win.calls).toEqual([]);
    expect(h.setStatus).not.toHaveBeenCalled();
    await h.run((m) => m.enterMiniPlayer());
    expect(h.win.onTop).toBe(true);
    h.win.failing.add('setAlwaysOnTop false');
    await h.run((m) => m.toggleMiniPin());
    expect(h.hook.result.current.miniPinned).toBe(true);
  });
});

describe('the expanded mini player', () => {
  it.each([
    [500, 980],
    [-500, 720],
    [40, 812],
  ])('a resize drag of %s pixels gives a height of %s', async (distance, height) => {
    const h = mountMini();
    await flush();
    await h.run((m) => m.enterMiniPlayer());
    await h.run((m) => m.toggleMiniQueue());
    expect(h.win.height).toBe(772);
    act(() => h.hook.result.current.startMiniQueueResize(100));
    act(() => {
      window.dispatchEvent(new MouseEvent('pointermove', { clientY: 100 + distance }) as PointerEvent);
      window.dispatchEvent(new MouseEvent('pointerup'));
      window.dispatchEvent(new MouseEvent('pointermove', { clientY: 0 }));
    });
    await flush();
    expect(h.hook.result.current.miniQueueHeight).toBe(height);
    expect(h.win.height).toBe(height);
  });
});

describe('window repair at start', () => {
  it.each([
    ['a mini-shaped window', { width: 760, height: 1800, scale: 2, resizable: false }, [1440 * 2, 960 * 2, true]],
    ['a normal window', { width: 1200, height: 800 }, [1200, 800, true]],
    ['a fixed full window', { width: 1200, height: 800, resizable: false }, [1200, 800, true]],
  ])('%s', async (_, initial, expected) => {
    const h = mountMini(initial);
    await flush();
    expect([h.win.width, h.win.height, h.win.resizable]).toEqual(expected);
  });
});

const queueTracks = ['one', 'two', 'three'].map((name) => makeTrack({ path: `/q/${name}.flac`, title: name, duration_seconds: 61 }));

function playbackStub(overrides: Partial<MiniPlayerPlayback> = {}) {
  return {
    upNext: queueTracks,
    upNextCount: 2,
    queuePosition: 4,
    currentPath: queueTracks[0].path,
    isPlaying: false,
    shownTrack: queueTracks[0],
    elapsed: 10,
    remaining: 51,
    duration: 61,
    sliderMax: 61,
    scrubPosition: null,
    playQueuedTrack: vi.fn(),
    clearUpNext: vi.fn(),
    togglePlayPause: vi.fn(),
    stopPlayback: vi.fn(),
    stepTrack: vi.fn(),
    seekTo: vi.fn(),
    setScrubPosition: vi.fn(),
    moveQueueItem: vi.fn(),
    removeQueueItem: vi.fn(),
    ...overrides,
  };
}

describe('queue drawer', () => {
  it('moves and removes rows by their queue position', () => {
    installFakeBridge();
    const playback = playbackStub();
    render(<QueueDrawer playback={playback} onClose={vi.fn()} />);
    expect(screen.getByText('3 tracks in line · 2 still to go')).toBeInTheDocument();
    const rows = screen.getAllByRole('listitem');
    fireEvent.click(within(rows[0]).getByLabelText('Move down'));
    expect(playback.moveQueueItem).toHaveBeenCalledWith(4, 1);
    expect(within(rows[0]).getByLabelText('Move up')).toBeDisabled();
    expect(within(rows[2]).getByLabelText('Move down')).toBeDisabled();
    fireEvent.click(within(rows[2]).getByLabelText('Remove'));
    expect(playback.removeQueueItem).toHaveBeenCalledWith(6);
    fireEvent.click(within(rows[1]).getByText('two'));
    expect(playback.playQueuedTrack).toHaveBeenCalledWith(queueTracks[1]);
    expect(within(rows[0]).getByText('Now')).toBeInTheDocument();
  });

  it('with an empty queue offers nothing to clear', () => {
    installFakeBridge();
    render(<QueueDrawer playback={playbackStub({ upNext: [], upNextCount: 0, currentPath: null })} onClose={vi.fn()} />);
    expect(screen.getByText('Nothing queued yet.')).toBeInTheDocument();
    expect(screen.getByText('Start a track, album, artist mix, or playlist to build a queue.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Clear' })).toBeDisabled();
  });
});

describe('mini player card', () => {
  const controls = {
    miniPinned: false,
    miniQueueExpanded: true,
    leaveMiniPlayer: vi.fn(),
    toggleMiniPin: vi.fn(),
    toggleMiniQueue: vi.fn(),
    startWindowDrag: vi.fn(),
    startMiniQueueResize: vi.fn(),
  };

  it('hides its controls after a quiet moment and shows them on movement', () => {
    vi.useFakeTimers();
    installFakeBridge();
    const { container } = render(<MiniPlayer playback={playbackStub()} mini={controls} />);
    const card = container.querySelector('.mini-player')!;
    act(() => vi.advanceTimersByTime(2499));
    expect(card).not.toHaveClass('is-controls-hidden');
    act(() => vi.advanceTimersByTime(1));
    expect(card).toHaveClass('is-controls-hidden');
    fireEvent.mouseMove(card);
    expect(card).not.toHaveClass('is-controls-hidden');
    vi.useRealTimers();
  });

  it('with an empty queue hides the badge and disables clearing', () => {
    installFakeBridge();
    const empty = playbackStub({ upNext: [], upNextCount: 0, shownTrack: null, currentPath: null });
    const { container } = render(<MiniPlayer playback={empty} mini={controls} />);
    expect(container.querySelector('.ctrl-badge')).toBeNull();
    expect(screen.getByRole('button', { name: 'Clear' })).toBeDisabled();
    expect(screen.getByText('Nothing playing')).toBeInTheDocument();
    expect(screen.getByLabelText('Next')).toBeDisabled();
  });

  it('commits a dragged position on release', () => {
    installFakeBridge();
    const playback = playbackStub({ scrubPosition: 30 });
    render(<MiniPlayer playback={playback} mini={controls} />);
    const slider = screen.getByLabelText('Playback position');
    fireEvent.change(slider, { target: { value: '30' } });
    expect(playback.setScrubPosition).toHaveBeenCalledWith(30);
    fireEvent.mouseUp(slider);
    expect(playback.seekTo).toHaveBeenCalledWith(30);
  });
});
