import { useLayoutEffect, useRef } from 'react';
import { toastTitle, type Toast, type ToastTone } from '../services/status';

const TOAST_ICONS: Record<ToastTone, string> = { error: '!', warning: '•', success: '✓', info: 'i' };

/**
 * How long the place a toast left stays closed to clicks. A toast can go (its time runs out, another
 * replaces it) just as the user clicks it; that click was meant for the toast and must not reach the
 * control that was beneath it.
 */
export const VACATED_TOAST_GUARD_MS = 700;

const POINTER_EVENTS = ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click', 'dblclick', 'auxclick', 'contextmenu'];

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Swallows pointer events inside `box` for a moment, except those on a toast shown there now. */
function guardVacatedBox(box: Box) {
  const swallow = (event: Event) => {
    const { clientX: x, clientY: y, target } = event as MouseEvent;
    if (x < box.left || x > box.right || y < box.top || y > box.bottom) return;
    if (target instanceof Element && target.closest('.app-toast')) return;
    event.preventDefault();
    event.stopPropagation();
  };
  for (const type of POINTER_EVENTS) window.addEventListener(type, swallow, true);
  setTimeout(() => {
    for (const type of POINTER_EVENTS) window.removeEventListener(type, swallow, true);
  }, VACATED_TOAST_GUARD_MS);
}

export function ToastLayer({ toast, onDismiss }: { toast: Toast; onDismiss(): void }) {
  const element = useRef<HTMLDivElement>(null);
  // Where the toast was last drawn; when it goes, or another takes its place, that box is guarded.
  const lastBox = useRef<Box | null>(null);
  useLayoutEffect(() => {
    const rect = element.current?.getBoundingClientRect();
    // A toast that is not laid out covers nothing.
    const drawn = rect && rect.width > 0 && rect.height > 0;
    lastBox.current = drawn ? { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom } : null;
  }, [toast]);
  useLayoutEffect(
    () => () => {
      if (lastBox.current) guardVacatedBox(lastBox.current);
    },
    [toast.id],
  );

  return (
    <div className="toast-layer" aria-live="polite" aria-atomic="true">
      <div ref={element} className={`app-toast is-${toast.tone}`} role={toast.tone === 'error' ? 'alert' : 'status'}>
        <span className="app-toast-icon" aria-hidden="true">
          {TOAST_ICONS[toast.tone]}
        </span>
        <div className="app-toast-copy">
          <strong className="app-toast-title">{toastTitle(toast.tone)}</strong>
          <p className="app-toast-message">{toast.message}</p>
        </div>
        <button
          type="button"
          className="app-toast-close"
          aria-label="Dismiss notification"
          title="Dismiss notification"
          onClick={onDismiss}
        >
          ×
        </button>
      </div>
    </div>
  );
}
