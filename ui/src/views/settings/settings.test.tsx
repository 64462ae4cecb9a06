import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { makeSettings } from '../../test/fixtures';
import type { AppSettings, OfflineDownloadEntry } from '../../types';
import { SettingsView, type SettingsViewProps } from './SettingsView';
import { formatStoredTime } from '../../library/format';
import { normalizeEqualizerBands } from './settingsModel';

function settingsView(settings: AppSettings, overrides: Partial<SettingsViewProps> = {}) {
  const saved: AppSettings[] = [];
  // The screen shows a setting's new state only after App has replaced the settings.
  function Host() {
    const [current, setCurrent] = useState(settings);
    return (
      <SettingsView
        settings={current}
        currentAccentColor="#5b7cff"
        busy={false}
        maintenanceBusy={false}
        maintenanceLog={[]}
        loudnessAnalysisBusy={false}
        loudnessAnalysisLog={[]}
        loudnessAnalysisProgress={null}
        loudnessAnalysisFailures={[]}
        missingLibraryRoots={[]}
        backendStatus={null}
        backendMigrationReport={null}
        backendStatusBusy={false}
        backendMigrationBusy={false}
        backendFeedback={null}
        offlineDownloads={[]}
        offlineDownloadProgress={null}
        offlineDownloadCurrentLabel={null}
        offlineTrackDetails={new Map()}
        runtimeInfo={null}
        onChange={(next) => {
          saved.push(next);
          setCurrent(next);
        }}
        onAddFolder={vi.fn()}
        onRemoveRoot={vi.fn()}
        onMaintenance={vi.fn()}
        onLoudnessAnalysis={vi.fn()}
        onCopyLoudnessFailures={vi.fn()}
        onCheckBackend={vi.fn()}
        onMigrateBackend={vi.fn()}
        onRemoveOfflineTrack={vi.fn()}
        onClearOfflineDownloads={vi.fn()}
        {...overrides}
      />
    );
  }
  render(<Host />);
  return saved;
}

const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name: new RegExp(`^${name}`) }));
const server = makeSettings({
  library_source: 'tessan_backend',
  tessan_backend_url: 'https://music.example.com',
  tessan_backend_username: 'ana',
  tessan_backend_password: 'pw',
});

describe('server block', () => {
  it('trims the user name, saves an empty one as null, and keeps the password as typed', () => {
    const saved = settingsView(server);
    const [user, password] = [screen.getByLabelText('Backend username'), screen.getByLabelText('Backend password')];
    fireEvent.change(user, { target: { value: 'ana ' } });
    fireEvent.blur(user);
    fireEvent.change(user, { target: { value: '' } });
    fireEvent.blur(user);
    fireEvent.change(password, { target: { value: 'pw ' } });
    fireEvent.blur(password);
    expect(saved.map((s) => [s.tessan_backend_username, s.tessan_backend_password])).toEqual([
      [null, 'pw'],
      [null, 'pw '],
    ]);
    expect(user).toHaveValue('');
  });

  it('saves a typed text only once the user is done with it, never a part of it', async () => {
    const user = userEvent.setup();
    const onCheckBackend = vi.fn();
    const saved = settingsView(server, { onCheckBackend });
    const [name, password] = [screen.getByLabelText('Backend username'), screen.getByLabelText('Backend password')];
    const longName = 'a-rather-long-account-name-xyz';
    await user.clear(name);
    await user.type(name, longName);
    expect(name).toHaveValue(longName);
    expect(saved).toEqual([]);
    // Moving to the next field finishes the name; the password is saved by Enter.
    await user.click(password);
    await user.type(password, '{Control>}a{/Control}s3cret{Enter}');
    expect(saved.map((s) => [s.tessan_backend_username, s.tessan_backend_password])).toEqual([
      [longName, 'pw'],
      [longName, 's3cret'],
    ]);
    // A check saves what is typed before it starts.
    await user.type(password, '!');
    await user.click(screen.getByRole('button', { name: 'Check backend' }));
    expect(saved.at(-1)?.tessan_backend_password).toBe('s3cret!');
    expect(onCheckBackend).toHaveBeenCalledTimes(1);
  });

  it('a text typed and then left unchanged saves nothing, and the shown text follows the stored one', () => {
    const saved = settingsView(server);
    const address = screen.getByLabelText('Backend address');
    fireEvent.change(address, { target: { value: 'https://music.example.com' } });
    fireEvent.keyDown(address, { key: 'Enter' });
    expect(saved).toEqual([]);
    fireEvent.change(address, { target: { value: ' https://other.example.com ' } });
    fireEvent.blur(address);
    expect(saved.map((s) => s.tessan_backend_url)).toEqual(['https://other.example.com']);
    expect(address).toHaveValue('https://other.example.com');
  });

  it('lists each server root on its own', () => {
    const status = {
      url: 'https://music.example.com',
      reachable: true,
      enabled: true,
      mode: null,
      scanning: false,
      roots_configured: 2,
      configured_roots: ['/srv/music', '/srv/more'],
      track_count: 3,
      album_count: null,
      artist_count: null,
      last_scan_status: null,
      library_change: null,
      error: null,
    };
    settingsView(server, { backendStatus: status });
    const roots = screen.getByRole('list', { name: 'Backend roots' });
    expect([...roots.querySelectorAll('li')].map((item) => item.textContent)).toEqual(['/srv/music', '/srv/more']);
  });

  it('a user name with a colon disables the check and says why', () => {
    settingsView({ ...server, tessan_backend_username: 'ana:x' });
    expect(screen.getByRole('button', { name: 'Check backend' })).toBeDisabled();
    expect(screen.getByText('HTTP Basic usernames cannot contain a colon. Use an account name without “:”.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Migrate local state' })).toBeDisabled();
  });
});

it.each([
  ['local folders', makeSettings(), false],
  ['the server', server, true],
])('with %s as source the playback tab swaps audio quality and loudness analysis', (_label, settings, usesBackend) => {
  settingsView(settings);
  tab('Playback');
  expect(screen.queryByRole('heading', { name: 'Audio quality' }) !== null).toBe(usesBackend);
  expect(screen.queryByRole('heading', { name: 'Loudness analysis' }) !== null).toBe(!usesBackend);
});

it('lists the latest 12 offline copies in local mode and counts them all', () => {
  const entries: OfflineDownloadEntry[] = Array.from({ length: 13 }, (_, i) => ({
    track_path: `tessan-track:${i}`,
    local_path: `/cache/${i}`,
    content_type: null,
    quality: 'original',
    file_size: 1024,
    downloaded_at: 'garbage',
  }));
  settingsView(makeSettings(), { offlineDownloads: entries });
  expect(screen.getAllByRole('button', { name: 'Remove' })).toHaveLength(12 + 1); // plus the one library folder
  expect(
    screen.getByText('Showing the latest 12 offline copies. Dusklane Audio Library is currently caching 13 tracks on this computer.'),
  ).toBeInTheDocument();
  expect(screen.getAllByText('Saved locally')).toHaveLength(12);
  expect(screen.getByText('13 KB')).toBeInTheDocument();
});

describe('equalizer', () => {
  const slider = (label: string) => screen.getByRole('slider', { name: `${label} hertz` }) as HTMLInputElement;

  it('switching a preset to manual keeps its curve; a drag saves only when something changed', () => {
    const saved = settingsView(makeSettings());
    tab('Playback');
    fireEvent.click(screen.getByRole('button', { name: 'Bass Boost' }));
    expect(saved.at(-1)).toMatchObject({ equalizer_preset: 'bass_boost', equalizer_bands: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0] });
    expect(slider('32')).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Manual' }));
    expect(saved.at(-1)).toMatchObject({ equalizer_preset: 'manual', equalizer_bands: [2.3, 2.6, 2.2, 1.4, 0.5, 0, 0, -0.2, -0.3, 0] });
    expect(slider('32').value).toBe('2.3');
    fireEvent.pointerUp(slider('64'));
    expect(saved).toHaveLength(2);
    fireEvent.change(slider('64'), { target: { value: '-1.5' } });
    fireEvent.pointerUp(slider('64'));
    expect(saved).toHaveLength(3);
    expect(saved.at(-1)!.equalizer_bands).toEqual([2.3, -1.5, 2.2, 1.4, 0.5, 0, 0, -0.2, -0.3, 0]);
  });

  it('shows malformed stored bands normalised and saves all ten on the first commit', () => {
    const saved = settingsView(makeSettings({ equalizer_preset: 'manual', equalizer_bands: [9, 'x', -7, 1] as unknown as number[] }));
    tab('Playback');
    expect(['32', '64', '125', '250', '500'].map((b) => slider(b).value)).toEqual(['6', '0', '-6', '1', '0']);
    expect(screen.getByText('+6.0')).toBeInTheDocument();
    fireEvent.change(slider('16k'), { target: { value: '0.5' } });
    fireEvent.keyUp(slider('16k'), { key: 'ArrowUp' });
    expect(saved.at(-1)!.equalizer_bands).toEqual([6, 0, -6, 1, 0, 0, 0, 0, 0, 0.5]);
  });

  it('normalises stored bands', () => {
    expect(normalizeEqualizerBands(null)).toEqual(Array(10).fill(0));
    expect(normalizeEqualizerBands([1, Infinity, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11])).toEqual([1, 0, 2, 3, 4, 5, 6, 6, 6, 6]);
  });
});

describe('stored times and the accent', () => {
  it('reads the space-separated form as UTC and refuses unreadable texts', () => {
    const expected = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' }).format(
      new Date(Date.UTC(2026, 2, 4, 18, 5)),
    );
    expect(formatStoredTime('2026-03-04 18:05:00')).toBe(expected);
    expect(formatStoredTime('2026-03-04T18:05:00Z')).toBe(expected);
    expect(formatStoredTime('yesterday')).toBeNull();
    settingsView(makeSettings({ last_maintenance_at: 'yesterday' }));
    expect(screen.getByText('No maintenance run recorded yet.')).toBeInTheDocument();
  });

  it('shows the theme accent without a custom one, and saves a picked colour in lower case', () => {
    const saved = settingsView(makeSettings());
    tab('Appearance');
    const field = screen.getByLabelText('Accent color') as HTMLInputElement;
    expect(field.value).toBe('#5b7cff');
    expect(screen.getByText('#5B7CFF')).toBeInTheDocument();
    expect(screen.getByText('Using theme default')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reset' })).toBeDisabled();
    fireEvent.input(field, { target: { value: '#abcdef' } });
    expect(saved.at(-1)!.accent_color).toBe('#abcdef');
    expect(screen.getByText('Custom accent active')).toBeInTheDocument();
  });
});
