import { toastTitle, type Toast, type ToastTone } from '../services/status';

const TOAST_ICONS: Record<ToastTone, string> = { error: '!', warning: '•', success: '✓', info: 'i' };

export function ToastLayer({ toast, onDismiss }: { toast: Toast; onDismiss(): void }) {
  return (
    <div className="toast-layer" aria-live="polite" aria-atomic="true">
      <div className={`app-toast is-${toast.tone}`} role={toast.tone === 'error' ? 'alert' : 'status'}>
        <span className="app-toast-icon" aria-hidden="true">
          {TOAST_ICONS[toast.tone]}
        </span>
        <div className="app-toast-copy">
          <strong className="app-toast-title">{toastTitle(toast.tone)}</strong>
          <p className="app-toast-message">{toast.message}</p>
        </div>
        <button type="button" className="app-toast-close" aria-label="Dismiss notification" title="Dismiss notification" onClick={onDismiss}>
          ×
        </button>
      </div>
    </div>
  );
}
