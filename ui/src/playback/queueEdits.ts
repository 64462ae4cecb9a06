// Queue edits as plans: the new queue and base, the player commands that mirror them, and the status.
import { clampIndex } from './session';

/** The queue an edit starts from, limited to known tracks. */
export interface QueueSnapshot {
  queue: string[];
  base: string[];
  index: number;
  /** The entry the player is on, else the entry at the index. */
  activePath: string | null;
}

export type PlayerCommand =
  | { kind: 'remove'; index: number }
  | { kind: 'append'; paths: string[] }
  | { kind: 'insert'; paths: string[]; index: number }
  | { kind: 'move'; fromIndex: number; toIndex: number };

export interface QueueEdit {
  queue: string[];
  base: string[];
  /** The path that stays current; undefined keeps the current path, null means none. */
  keepPath?: string | null;
  commands: PlayerCommand[];
  status: string;
}

/** An edit, a refusal with its status text, or null when nothing is to be done. */
export type QueueEditPlan = QueueEdit | { refused: string } | null;

export type InsertMode = 'next' | 'queue';

/** Every index holding one of the paths, highest first, so that each removal leaves the others valid. */
function removalsOf(queue: readonly string[], paths: ReadonlySet<string>): PlayerCommand[] {
  const commands: PlayerCommand[] = [];
  for (let i = queue.length - 1; i >= 0; i -= 1) if (paths.has(queue[i])) commands.push({ kind: 'remove', index: i });
  return commands;
}

/** One after the active path, or 1 when it is not in the list. */
function insertionIndex(list: readonly string[], activePath: string | null): number {
  const at = activePath === null ? -1 : list.indexOf(activePath);
  return Math.min(at < 0 ? 1 : at + 1, list.length);
}

const insertAt = (list: readonly string[], index: number, paths: readonly string[]) => [
  ...list.slice(0, index),
  ...paths,
  ...list.slice(index),
];

/**
 * Puts the paths at the end of the queue, or right after the active path. Copies already queued are
 * taken out first, in the interface and in the player alike, so each path stands in the queue once.
 */
export function planInsert(
  snapshot: QueueSnapshot,
  requested: readonly string[],
  mode: InsertMode,
  texts: { refused: string; done: string },
): QueueEditPlan {
  const paths = [...new Set(requested)].filter((path) => path !== snapshot.activePath);
  if (paths.length === 0) return { refused: texts.refused };
  const moving = new Set(paths);
  const queue = snapshot.queue.filter((path) => !moving.has(path));
  const base = snapshot.base.filter((path) => !moving.has(path));
  const commands = removalsOf(snapshot.queue, moving);
  if (mode === 'queue') {
    commands.push({ kind: 'append', paths });
    return { queue: [...queue, ...paths], base: [...base, ...paths], commands, status: texts.done };
  }
  const queueIndex = insertionIndex(queue, snapshot.activePath);
  commands.push({ kind: 'insert', paths, index: queueIndex });
  return {
    queue: insertAt(queue, queueIndex, paths),
    base: insertAt(base, insertionIndex(base, snapshot.activePath), paths),
    commands,
    status: texts.done,
  };
}

/** Exchanges an entry with its neighbour; the moved order becomes the base. */
export function planMove(snapshot: QueueSnapshot, index: number, step: -1 | 1): QueueEditPlan {
  const target = index + step;
  if (index < 0 || index >= snapshot.queue.length || target < 0 || target >= snapshot.queue.length) return null;
  const queue = [...snapshot.queue];
  [queue[index], queue[target]] = [queue[target], queue[index]];
  return {
    queue,
    base: queue,
    commands: [{ kind: 'move', fromIndex: index, toIndex: target }],
    status: 'Queue reordered',
  };
}

/** Takes every copy of the track out of the queue and the player. */
export function planRemove(snapshot: QueueSnapshot, path: string): QueueEditPlan {
  if (!snapshot.queue.includes(path)) return null;
  const removed = new Set([path]);
  return {
    queue: snapshot.queue.filter((entry) => entry !== path),
    base: snapshot.base.filter((entry) => entry !== path),
    keepPath: path === snapshot.activePath ? null : undefined,
    commands: removalsOf(snapshot.queue, removed),
    status: 'Removed from queue',
  };
}

/** Leaves only the active entry. */
export function planClearUpNext(snapshot: QueueSnapshot): QueueEditPlan {
  const active = snapshot.activePath;
  if (active === null) return null;
  const index = clampIndex(snapshot.index, snapshot.queue.length);
  const keep = snapshot.queue[index] === active ? index : snapshot.queue.indexOf(active);
  const commands: PlayerCommand[] = [];
  for (let i = snapshot.queue.length - 1; i >= 0; i -= 1) if (i !== keep) commands.push({ kind: 'remove', index: i });
  return { queue: [active], base: [active], keepPath: active, commands, status: 'Cleared Up Next' };
}
