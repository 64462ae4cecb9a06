import { act, renderHook } from '@testing-library/react';
import { installFakeBridge } from '../test/fakeBridge';
import { makeTrack } from '../test/fixtures';
import { useNowPlaying, type NowPlayingInputs } from './useNowPlaying';

const track = makeTrack({ path: '/m/a.flac', title: 'A', artist: 'Artist', album: 'Album' });

function mount() {
  const fake = installFakeBridge();
  fake.answer('update_now_playing_metadata', null);
  fake.answer('clear_now_playing_metadata', null);
  let release: (() => void) | null = null;
  fake.handle('update_now_playing_playback', () => new Promise<null>((resolve) => (release = () => resolve(null))));
  const initial: NowPlayingInputs = { shownTrack: track, duration: 200, elapsed: 0, isPlaying: true, artworkDataUrl: null };
  const hook = renderHook((inputs: NowPlayingInputs) => useNowPlaying(inputs), { initialProps: initial });
  const settle = async () => {
    await act(async () => {
      release?.();
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
    });
  };
  return { fake, hook, initial, settle };
}

describe('now playing', () => {
  it('sends progress one call at a time, newest value only, without repeats', async () => {
    const { fake, hook, initial, settle } = mount();
    for (const elapsed of [1.2, 2.5, 3.1, 3.9]) hook.rerender({ ...initial, elapsed });
    await settle();
    await settle();
    const sent = fake.callsOf('update_now_playing_playback').map((args) => args.playback);
    expect(sent).toEqual([
      { durationSeconds: 200, elapsedSeconds: 0, playing: true },
      { durationSeconds: 200, elapsedSeconds: 3.1, playing: true },
    ]);
    // The same whole second again is not sent.
    hook.rerender({ ...initial, elapsed: 3.95, duration: 200.2 });
    await settle();
    expect(fake.callsOf('update_now_playing_playback')).toHaveLength(2);
  });

  it('publishes the track, keeping the artwork while none is known, and clears without a track', async () => {
    const { fake, hook, initial, settle } = mount();
    await settle();
    expect(fake.callsOf('update_now_playing_metadata')[0].metadata).toEqual({
      title: 'A',
      artist: 'Artist',
      album: 'Album',
      durationSeconds: 200,
      elapsedSeconds: null,
      playing: true,
      artworkDataUrl: null,
      preserveArtwork: true,
    });
    hook.rerender({ ...initial, shownTrack: null, duration: 0 });
    await settle();
    expect(fake.callsOf('clear_now_playing_metadata')).toHaveLength(1);
  });
});
