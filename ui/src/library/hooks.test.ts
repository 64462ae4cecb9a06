import { act, renderHook } from '@testing-library/react';
import { useDayKey, useNearViewport } from './hooks';

describe('library hooks', () => {
  afterEach(() => vi.useRealTimers());

  it('changes the day key a second after local midnight', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 0, 5, 23, 59, 0));
    const { result } = renderHook(() => useDayKey());
    expect(result.current).toBe('2026-1-5');
    act(() => void vi.advanceTimersByTime(60_000));
    expect(result.current).toBe('2026-1-5');
    act(() => void vi.advanceTimersByTime(1_000));
    expect(result.current).toBe('2026-1-6');
  });

  it('reports near at once when disabled or without an observer', () => {
    expect(renderHook(() => useNearViewport(false)).result.current.near).toBe(true);
    expect(typeof IntersectionObserver).toBe('undefined');
    expect(renderHook(() => useNearViewport(true)).result.current.near).toBe(true);
  });
});
