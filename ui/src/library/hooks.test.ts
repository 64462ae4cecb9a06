import { act, renderHook } from '@testing-library/react';
import { runAfterPaint, useDayKey, useNearViewport } from './hooks';

describe('library hooks', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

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

  it('watches every element with one observer and tells each its own arrival', () => {
    const observers: { notify: (entries: Partial<IntersectionObserverEntry>[]) => void; watched: Set<Element> }[] = [];
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        watched = new Set<Element>();
        constructor(notify: (entries: Partial<IntersectionObserverEntry>[]) => void) {
          observers.push({ notify, watched: this.watched });
        }
        observe(element: Element) {
          this.watched.add(element);
        }
        unobserve(element: Element) {
          this.watched.delete(element);
        }
      },
    );
    const elements = [document.createElement('div'), document.createElement('div'), document.createElement('div')];
    // Each hook's element is attached before its effect looks for it, as a rendered ref would be.
    const hooks = elements.map((element) =>
      renderHook(() => {
        const near = useNearViewport<HTMLDivElement>(true);
        near.ref.current ??= element;
        return near;
      }),
    );
    expect(observers).toHaveLength(1);
    const [observer] = observers;
    expect(observer.watched).toEqual(new Set(elements));
    act(() =>
      observer.notify([
        { target: elements[0], isIntersecting: false },
        { target: elements[1], isIntersecting: true },
      ]),
    );
    expect(hooks.map((hook) => hook.result.current.near)).toEqual([false, true, false]);
    hooks[2].unmount();
    expect(observer.watched).toEqual(new Set([elements[0]]));
  });

  describe('a stepwise job after paint', () => {
    function* counting(log: string[]): Generator<void, string> {
      for (const step of ['one', 'two', 'three']) {
        log.push(step);
        yield;
      }
      return 'done';
    }

    it('runs nothing at once, then every step in its own task, and hands over the result', () => {
      vi.useFakeTimers();
      const log: string[] = [];
      const onDone = vi.fn();
      runAfterPaint(counting(log), onDone);
      expect(log).toEqual([]);
      vi.advanceTimersToNextTimer();
      vi.advanceTimersToNextTimer();
      expect(log).toEqual(['one']);
      vi.runAllTimers();
      expect(log).toEqual(['one', 'two', 'three']);
      expect(onDone).toHaveBeenCalledOnce();
      expect(onDone).toHaveBeenCalledWith('done');
    });

    it.each([0, 2, 3])('stops for good when stopped after %i timer(s)', (timers) => {
      vi.useFakeTimers();
      const log: string[] = [];
      const onDone = vi.fn();
      const stop = runAfterPaint(counting(log), onDone);
      for (let n = 0; n < timers; n += 1) vi.advanceTimersToNextTimer();
      const ranBeforeStop = log.length;
      stop();
      vi.runAllTimers();
      expect(log).toHaveLength(ranBeforeStop);
      expect(onDone).not.toHaveBeenCalled();
    });
  });
});
