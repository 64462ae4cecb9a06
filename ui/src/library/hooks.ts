import { useEffect, useRef, useState } from 'react';

const dayKeyOf = (date: Date) => `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;

/** The local date as a key; changes once after each local midnight. */
export function useDayKey(): string {
  const [key, setKey] = useState(() => dayKeyOf(new Date()));
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout>;
    const arm = () => {
      const now = new Date();
      const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
      timer = setTimeout(() => {
        setKey(dayKeyOf(new Date()));
        arm();
      }, midnight.getTime() - now.getTime() + 1000);
    };
    arm();
    return () => clearTimeout(timer);
  }, []);
  return key;
}

/** A ref to attach and a flag that turns true, once and for good, when the element nears the viewport. */
export function useNearViewport<T extends Element>(enabled: boolean) {
  const ref = useRef<T | null>(null);
  const [near, setNear] = useState(!enabled);
  useEffect(() => {
    if (!enabled || near) return;
    if (typeof IntersectionObserver === 'undefined' || !ref.current) {
      setNear(true);
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          setNear(true);
          observer.disconnect();
        }
      },
      { rootMargin: '600px 0px' },
    );
    observer.observe(ref.current);
    return () => observer.disconnect();
  }, [enabled, near]);
  return { ref, near: near || !enabled };
}
