// The one-toast notification system: status texts, direct toasts and their lifetimes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isOfflineNotice, isSilentStatus, statusTone, toastLifetime, type Toast, type ToastTone } from './status';

export interface Notifications {
  toast: Toast | null;
  busyLabel: string | null;
  setStatus(text: string): void;
  showToast(message: string, tone: ToastTone, persistent?: boolean, owner?: Toast['owner']): number;
  replaceToastMessage(id: number, message: string): void;
  updateToast(update: (current: Toast | null, nextId: () => number) => Toast | null): void;
  dismissToast(): void;
  setBusyLabel(label: string | null): void;
}

export function useNotifications(): Notifications {
  const [toast, setToast] = useState<Toast | null>(null);
  const [busyLabel, setBusyLabel] = useState<string | null>(null);
  const counter = useRef(0);
  const nextId = useCallback(() => {
    counter.current += 1;
    return counter.current;
  }, []);

  // A status text is used once: setting the same text again later makes a new toast.
  const setStatus = useCallback(
    (text: string) => {
      const trimmed = text.trim();
      if (trimmed === '' || isSilentStatus(trimmed)) return;
      if (isOfflineNotice(trimmed)) {
        setToast(null);
        return;
      }
      const id = nextId();
      setToast({ id, message: trimmed, tone: statusTone(trimmed) });
    },
    [nextId],
  );

  const showToast = useCallback(
    (message: string, tone: ToastTone, persistent = false, owner?: Toast['owner']) => {
      const id = nextId();
      setToast({ id, message, tone, persistent, ...(owner ? { owner } : {}) });
      return id;
    },
    [nextId],
  );

  const replaceToastMessage = useCallback((id: number, message: string) => {
    setToast((current) => (current && current.id === id ? { ...current, message } : current));
  }, []);

  const updateToast = useCallback(
    (update: (current: Toast | null, nextId: () => number) => Toast | null) => setToast((current) => update(current, nextId)),
    [nextId],
  );

  // A toast with a lifetime goes away after it, unless another one took its place; replacing its message
  // does not restart the time.
  const toastId = toast?.id;
  const lifetime = toast ? toastLifetime(toast) : null;
  useEffect(() => {
    if (toastId === undefined || lifetime === null) return;
    const timer = setTimeout(() => setToast((current) => (current?.id === toastId ? null : current)), lifetime);
    return () => clearTimeout(timer);
  }, [toastId, lifetime]);

  return {
    toast,
    busyLabel,
    setStatus,
    showToast,
    replaceToastMessage,
    updateToast,
    dismissToast: useCallback(() => setToast(null), []),
    setBusyLabel,
  };
}
