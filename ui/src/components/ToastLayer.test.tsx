import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useNotifications } from '../services/useNotifications';
import { ToastLayer, VACATED_TOAST_GUARD_MS } from './ToastLayer';

// Where the page's toast is drawn, a point inside it and one outside.
const TOAST_BOX = DOMRect.fromRect({ x: 300, y: 500, width: 420, height: 80 });
const UNDER_TOAST = { clientX: 400, clientY: 540 };
const ELSEWHERE = { clientX: 900, clientY: 40 };

function Page({ onDelete, onOther }: { onDelete(): void; onOther(): void }) {
  const notifications = useNotifications();
  return (
    <div>
      <button type="button" onClick={() => notifications.setStatus('Renamed playlist · Late shift')}>
        Rename
      </button>
      <button type="button" onClick={() => notifications.setStatus('Deleted nothing yet · try again later')}>
        Fail
      </button>
      <button type="button" onClick={onDelete}>
        Delete
      </button>
      <button type="button" onClick={onOther}>
        Other
      </button>
      {notifications.toast && <ToastLayer toast={notifications.toast} onDismiss={notifications.dismissToast} />}
    </div>
  );
}

function setup() {
  const onDelete = vi.fn();
  const onOther = vi.fn();
  render(<Page onDelete={onDelete} onOther={onOther} />);
  const clickAt = (name: string, at: { clientX: number; clientY: number }) => fireEvent.click(screen.getByRole('button', { name }), at);
  return { onDelete, onOther, clickAt };
}

describe('the place a toast leaves', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    const realBox = HTMLElement.prototype.getBoundingClientRect;
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('app-toast') ? TOAST_BOX : realBox.call(this);
    });
  });
  afterEach(() => {
    // Unmounting leaves a guard of its own: let every guard end before the next test.
    cleanup();
    vi.runOnlyPendingTimers();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('takes the click meant for a toast whose time ran out, and only for a moment', () => {
    const { onDelete, onOther, clickAt } = setup();
    fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    expect(screen.getByRole('status')).toHaveTextContent('Renamed playlist · Late shift');
    act(() => vi.advanceTimersByTime(4200));
    expect(screen.queryByRole('status')).toBeNull();

    clickAt('Delete', UNDER_TOAST);
    expect(onDelete).not.toHaveBeenCalled();
    clickAt('Other', ELSEWHERE);
    expect(onOther).toHaveBeenCalledTimes(1);

    act(() => vi.advanceTimersByTime(VACATED_TOAST_GUARD_MS));
    clickAt('Delete', UNDER_TOAST);
    expect(onDelete).toHaveBeenCalledTimes(1);
  });

  it('takes the second click of a double click on the close button', () => {
    const { onDelete, clickAt } = setup();
    fireEvent.click(screen.getByRole('button', { name: 'Fail' }));
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss notification' }), UNDER_TOAST);
    expect(screen.queryByRole('alert')).toBeNull();
    clickAt('Delete', UNDER_TOAST);
    expect(onDelete).not.toHaveBeenCalled();
  });

  it('lets clicks reach a toast that took the place of the one that went', () => {
    setup();
    fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    fireEvent.click(screen.getByRole('button', { name: 'Fail' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Deleted nothing yet · try again later');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss notification' }), UNDER_TOAST);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
