// Which rows of a list are drawn in full at once. Building a page of new rows costs tens of milliseconds
// (a search keystroke can replace all fifty), while the window shows a dozen of them: rows new to the list
// that start below the bottom of the window are first drawn as empty stand-ins of a row's height and filled
// in after the next frame, so that the rows a user can see are painted without waiting for the rest.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { atNextFrame } from '../library/hooks';

/** Rows a little below the window's bottom are drawn at once too, in case rows differ in height. */
const SPARE_ROWS = 2;

export interface RowDrawing {
  /** Whether the row at this place is drawn in full now (else as a stand-in). */
  isDrawn(row: number): boolean;
  /** The height of a stand-in, in pixels. */
  standInHeight: number;
}

const ALL_ROWS: RowDrawing = { isDrawn: () => true, standInHeight: 0 };

interface Plan {
  keys: readonly string[];
  /** The keys drawn in full at once; null for all of them. */
  drawnAtOnce: ReadonlySet<string> | null;
  rowHeight: number;
}

/**
 * How many rows of `list` start above the window's bottom, and a row's height; null when that cannot be
 * told (nothing laid out yet, as at the list's first drawing).
 */
function rowsInWindow(list: HTMLElement | null): { rows: number; rowHeight: number } | null {
  const first = list?.firstElementChild;
  if (!list || !first) return null;
  const rowHeight = first.getBoundingClientRect().height;
  if (!(rowHeight > 0)) return null;
  const top = list.getBoundingClientRect().top;
  return { rows: Math.max(0, Math.ceil((window.innerHeight - top) / rowHeight)) + SPARE_ROWS, rowHeight };
}

function planFor(keys: readonly string[], list: HTMLElement | null, drawnBefore: ReadonlySet<string>): Plan {
  const measured = rowsInWindow(list);
  if (!measured || measured.rows >= keys.length) return { keys, drawnAtOnce: null, rowHeight: 0 };
  return {
    keys,
    drawnAtOnce: new Set(keys.filter((key, row) => row < measured.rows || drawnBefore.has(key))),
    rowHeight: measured.rowHeight,
  };
}

/**
 * The drawing of the rows keyed `keys` (each key once) in the list `listRef` holds. Rows whose key was
 * drawn before stay drawn, so an edit of one row keeps every row; the plan is made once per new list.
 */
export function useRowsDrawnFirst(listRef: RefObject<HTMLElement | null>, keys: readonly string[]): RowDrawing {
  const lastDrawn = useRef<ReadonlySet<string>>(new Set());
  const planned = useRef<Plan | null>(null);
  const [filledKeys, setFilledKeys] = useState<readonly string[] | null>(null);

  // Measured while drawing: which rows to make must be known before they are made.
  if (planned.current?.keys !== keys) planned.current = planFor(keys, listRef.current, lastDrawn.current);
  const plan = planned.current;
  const drawnAtOnce = filledKeys === keys ? null : plan.drawnAtOnce;
  const pending = drawnAtOnce !== null && drawnAtOnce.size < keys.length;

  useEffect(() => {
    lastDrawn.current = pending && plan.drawnAtOnce ? plan.drawnAtOnce : new Set(plan.keys);
    if (pending) return atNextFrame(() => setFilledKeys(plan.keys));
  }, [plan, pending]);

  return pending ? { isDrawn: (row) => drawnAtOnce.has(keys[row]), standInHeight: plan.rowHeight } : ALL_ROWS;
}
