// The scroll position of the content area, which stays mounted while screens change inside it: a newly
// opened screen starts at its top, and going back to a screen returns to where the user left it.
import { useCallback, useLayoutEffect, useRef, type UIEvent } from 'react';
import type { View, Visit } from '../services/useNavigation';

export function useContentScroll(visit: Visit) {
  const area = useRef<HTMLElement>(null);
  const positions = useRef(new Map<View, number>());
  const shown = useRef<View>(visit.view);

  useLayoutEffect(() => {
    shown.current = visit.view;
    const element = area.current;
    if (element) element.scrollTop = visit.returning ? (positions.current.get(visit.view) ?? 0) : 0;
  }, [visit]);

  // Followed as the user scrolls, since by the time a new screen is drawn the old one's position is gone.
  const onScroll = useCallback((event: UIEvent<HTMLElement>) => {
    positions.current.set(shown.current, event.currentTarget.scrollTop);
  }, []);

  return { ref: area, onScroll };
}
