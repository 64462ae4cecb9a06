import { act, render } from '@testing-library/react';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { makeTrack } from '../test/fixtures';
import type { Track } from '../types';
import { DEFAULT_DEVICE, PlayerBar, type PlayerBarActions, type PlayerBarState } from './PlayerBar';

const flush = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

const state = (track: Track | null, overrides: Partial<PlayerBarState> = {}): PlayerBarState => ({
  track,
  hasCurrentPath: track !== null,
  playing: track !== null,
  position: 0,
  duration: 0,
  volume: 80,
  muted: false,
  devices: [DEFAULT_DEVICE],
  deviceName: DEFAULT_DEVICE.name,
  upcomingCount: 0,
  queueLength: track ? 1 : 0,
  repeatMode: 'off',
  shuffle: false,
  favoritePending: false,
  ...overrides,
});

const actions = new Proxy({}, { get: () => () => undefined }) as PlayerBarActions;

function renderBar(track: Track | null) {
  const props = {
    actions,
    queueDrawerOpen: false,
    toggleQueueDrawer: () => undefined,
    deviceMenuOpen: false,
    setDeviceMenuOpen: () => undefined,
  };
  const view = render(<PlayerBar state={state(track)} {...props} />);
  return { ...view, show: (next: Track | null) => view.rerender(<PlayerBar state={state(next)} {...props} />) };
}

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});

describe('player bar cover', () => {
  it('shows the playing track cover, and the fallback letter for a track without one', async () => {
    bridge.handle('get_cover_art', ({ trackPath }) =>
      Promise.resolve(trackPath === '/music/with.flac' ? { data_url: 'data:image/png;base64,AAAA', source: 'sidecar' } : null),
    );
    const { container, show } = renderBar(makeTrack({ path: '/music/with.flac', title: 'Harbour' }));
    await flush();
    expect(container.querySelector('.player-bar .cover img')?.getAttribute('src')).toBe('data:image/png;base64,AAAA');

    show(makeTrack({ path: '/music/without.flac', title: 'Tidewater' }));
    await flush();
    expect(container.querySelector('.player-bar .cover img')).toBeNull();
    expect(container.querySelector('.player-bar .cover-fallback')?.textContent).toBe('T');
    expect(bridge.callsOf('get_cover_art').map((call) => call.trackPath)).toEqual(['/music/with.flac', '/music/without.flac']);
  });
});

describe('player bar controls', () => {
  it.each([
    ['off', null],
    ['all', null],
    ['one', '1'],
  ] as const)('the repeat icon in mode %s sits in its wrap with badge %j, beside the shuffle icon', (repeatMode, badge) => {
    const props = {
      actions,
      queueDrawerOpen: false,
      toggleQueueDrawer: () => undefined,
      deviceMenuOpen: false,
      setDeviceMenuOpen: () => undefined,
    };
    const { container } = render(<PlayerBar state={state(makeTrack({ path: '/m/a.flac' }), { repeatMode })} {...props} />);
    const repeat = container.querySelector(`button[aria-label="Repeat ${repeatMode}"]`)!;
    expect(repeat.querySelector('.repeat-icon-wrap > svg.icon-repeat')).not.toBeNull();
    expect(repeat.querySelector('.repeat-icon-wrap > .repeat-icon-badge')?.textContent ?? null).toBe(badge);
    expect(container.querySelector('button[aria-label="Turn shuffle on"] svg.icon-shuffle.shuffle-icon')).not.toBeNull();
  });
});
