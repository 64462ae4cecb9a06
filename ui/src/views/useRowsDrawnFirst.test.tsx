import { act, render } from '@testing-library/react';
import { useRef } from 'react';
import { useRowsDrawnFirst } from './useRowsDrawnFirst';

const ROW_HEIGHT = 50;
const LIST_TOP = 100;
// jsdom's window is 768 pixels high: (768 - 100) / 50 rows start above its bottom, and two spare ones.
const ROWS_AT_ONCE = 14 + 2;

function List({ keys }: { keys: readonly string[] }) {
  const ref = useRef<HTMLDivElement>(null);
  const drawing = useRowsDrawnFirst(ref, keys);
  return (
    <div ref={ref} data-list="">
      {keys.map((key, row) =>
        drawing.isDrawn(row) ? (
          <div key={key} data-row={key} />
        ) : (
          <div key={key} data-stand-in={key} style={{ height: drawing.standInHeight }} />
        ),
      )}
    </div>
  );
}

const keysOf = (prefix: string, count: number) => Array.from({ length: count }, (_, i) => `${prefix}${i}`);
const drawnRows = (container: HTMLElement) => Array.from(container.querySelectorAll('[data-row]'), (e) => e.getAttribute('data-row'));
const standIns = (container: HTMLElement) => Array.from(container.querySelectorAll<HTMLElement>('[data-stand-in]'));

describe('rows drawn first', () => {
  let laidOut = true;
  beforeEach(() => {
    laidOut = true;
    vi.useFakeTimers();
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const isList = this.hasAttribute('data-list');
      const height = laidOut && !isList ? ROW_HEIGHT : 0;
      return { top: isList ? LIST_TOP : 0, height } as DOMRect;
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("draws a new list's rows below the window as stand-ins of a row's height, then fills them in after the frame", () => {
    const { container, rerender } = render(<List keys={keysOf('a', 30)} />);
    expect(drawnRows(container)).toHaveLength(30);

    rerender(<List keys={keysOf('b', 30)} />);
    expect(drawnRows(container)).toEqual(keysOf('b', ROWS_AT_ONCE));
    expect(standIns(container)).toHaveLength(30 - ROWS_AT_ONCE);
    expect(standIns(container)[0].style.height).toBe(`${ROW_HEIGHT}px`);

    act(() => void vi.advanceTimersByTime(300));
    expect(drawnRows(container)).toEqual(keysOf('b', 30));
    expect(standIns(container)).toHaveLength(0);
  });

  it('keeps every row that was drawn before, wherever it moves', () => {
    const { container, rerender } = render(<List keys={keysOf('a', 30)} />);
    // An edit hands the same rows over in a new list: nothing waits.
    rerender(<List keys={[...keysOf('a', 30)]} />);
    expect(standIns(container)).toHaveLength(0);

    // A narrowed list that keeps one old row far down: that row stays, the new ones around it wait.
    const narrowed = [...keysOf('c', 25), 'a7', ...keysOf('d', 4)];
    rerender(<List keys={narrowed} />);
    expect(drawnRows(container)).toEqual([...keysOf('c', ROWS_AT_ONCE), 'a7']);
    act(() => void vi.advanceTimersByTime(300));
    expect(drawnRows(container)).toEqual(narrowed);
  });

  it('draws every row at once where nothing can be measured or everything fits', () => {
    const { container, rerender } = render(<List keys={keysOf('a', 30)} />);
    laidOut = false;
    rerender(<List keys={keysOf('b', 30)} />);
    expect(drawnRows(container)).toHaveLength(30);

    laidOut = true;
    rerender(<List keys={keysOf('c', ROWS_AT_ONCE)} />);
    expect(drawnRows(container)).toHaveLength(ROWS_AT_ONCE);
  });
});
