import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { App } from './App';
import { makeAppState, makeBootstrap } from '../test/fixtures';
import { installFakeBridge } from '../test/fakeBridge';
import { flush, installFakePlayer, paths, session, tracks } from '../playback/testHarness';

it('the player bar, Up Next drawer and mini player drive one controller', async () => {
  const fake = installFakeBridge();
  const player = installFakePlayer(fake);
  fake.answer(
    'bootstrap_cached_app_state',
    makeAppState(makeBootstrap(tracks, { playback_session: session({ queue_paths: paths, current_index: 1 }) })),
  );
  fake.answer('get_runtime_info', { app_version: '1.0.0', loudness_analysis_version: 2, bpm_analysis_version: 1 });
  fake.answer('list_offline_downloads', []);
  fake.answer('get_missing_library_roots', []);
  render(<App />);
  await flush();

  const bar = document.querySelector('.player-bar') as HTMLElement;
  expect(bar.querySelector('.player-title')).toHaveTextContent('B');
  fireEvent.click(within(bar).getByRole('button', { name: 'Play' }));
  await flush();
  expect(fake.callsOf('sync_playback_session')[0].session).toMatchObject({ current_index: 1, paused: false });
  expect(player.list).toEqual(paths);
  expect(within(bar).getByRole('button', { name: 'Pause' })).toBeInTheDocument();

  fireEvent.click(within(bar).getByRole('button', { name: 'Up Next · 4 upcoming' }));
  const drawer = document.querySelector('.queue-drawer') as HTMLElement;
  fireEvent.click(within(within(drawer).getAllByRole('listitem')[1]).getByLabelText('Remove'));
  await flush();
  expect(player.list).toEqual(paths.filter((path) => path !== paths[2]));

  await act(async () => {
    fireEvent.click(within(bar).getByRole('button', { name: 'Open mini player' }));
  });
  await flush();
  expect(document.querySelector('.mini-player')).not.toBeNull();
  expect(document.querySelector('.player-bar')).toBeNull();
  expect(document.documentElement.dataset.theme).toBe('dark');
  fireEvent.click(screen.getByRole('button', { name: 'Return to full player' }));
  await flush();
  expect(document.querySelector('.player-bar')).not.toBeNull();
}, 20000);
