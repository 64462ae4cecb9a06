import { act, renderHook } from '@testing-library/react';
import { installFakeBridge } from '../test/fakeBridge';
import { JOB_LOG_LENGTH, useJobEvents } from './useJobEvents';

const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

it('keeps trimmed log lines, the last progress and each failed path once', async () => {
  const bridge = installFakeBridge();
  const { result } = renderHook(() => useJobEvents());
  await settle();
  act(() => {
    for (const payload of ['  first  ', '   ', 42, null]) bridge.emit('maintenance-log', payload);
    for (let i = 0; i < JOB_LOG_LENGTH + 5; i += 1) bridge.emit('loudness-analysis-log', `line ${i}`);
  });
  expect(result.current.maintenanceLog).toHaveLength(1);
  expect(result.current.maintenanceLog[0]).toMatch(/^\[.+\] first$/);
  expect(result.current.loudnessLog).toHaveLength(JOB_LOG_LENGTH);
  expect(result.current.loudnessLog[0]).toMatch(/\] line 5$/);

  const progress = { total_tracks: 3, processed_tracks: 1, analyzed_tracks: 0, unchanged_tracks: 0, missing_tracks: 0, failed_tracks: 1 };
  act(() => {
    bridge.emit('loudness-analysis-progress', { ...progress, failed_path: '/a.flac', failed_reason: 'decode error' });
    bridge.emit('loudness-analysis-progress', { ...progress, failed_path: '/a.flac', failed_reason: 'again' });
    bridge.emit('loudness-analysis-progress', 'not an object');
    bridge.emit('bpm-analysis-progress', { ...progress, current_track_path: '/b.flac', failed_path: null, failed_reason: null });
  });
  expect(result.current.loudnessFailures).toEqual([{ path: '/a.flac', reason: 'decode error' }]);
  expect(result.current.loudnessProgress?.failed_reason).toBe('again');
  expect(result.current.bpmCurrentPath).toBe('/b.flac');
});
