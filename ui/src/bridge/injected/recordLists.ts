// Record lists the page was answered with, by id. The native side decides which records of an answer
// changed from the list the page held as it asked, and sends only those; the page rebuilds the answer from
// the records it already has, so unchanged records stay the same objects from answer to answer.
import { unreadable, type NativeAnswer } from './protocol';
import { placeOf } from './recordPointer';

interface KeptList {
  records: readonly unknown[];
  uses: number;
}

export interface RecordDelta {
  length: number;
  changed: [number, unknown][];
  frame: unknown;
}

export class RecordLists {
  // The list held now, and older ones that calls still under way named as held.
  private readonly lists = new Map<number, KeptList>();
  private held = 0;

  /** The list a call names as held while it is under way (0: none); kept until `release`. */
  hold(): number {
    const list = this.lists.get(this.held);
    if (!list) return 0;
    list.uses += 1;
    return this.held;
  }

  release(id: number) {
    const list = this.lists.get(id);
    if (!list) return;
    list.uses -= 1;
    this.dropUnused(id);
  }

  /** The answer's value with its record list in place; that list becomes the one held. */
  take(name: string, answer: NativeAnswer, value: unknown): unknown {
    if (answer.list === undefined) throw unreadable(name);
    let whole = value;
    let records: unknown;
    try {
      if (answer.base !== undefined) {
        const delta = value as RecordDelta;
        const base = this.lists.get(answer.base);
        if (!base || base.records.length !== delta.length) throw new Error('no base');
        const list = base.records.slice();
        for (const [index, record] of delta.changed) list[index] = record;
        const { holder, key } = placeOf(delta.frame, answer.records ?? '');
        holder[key] = list;
        whole = delta.frame;
      }
      const { holder, key } = placeOf(whole, answer.records ?? '');
      records = holder[key];
    } catch {
      throw unreadable(name);
    }
    if (!Array.isArray(records)) throw unreadable(name);
    // A copy of the list: the page may reorder its own.
    this.lists.set(answer.list, { records: records.slice(), uses: 0 });
    const previous = this.held;
    this.held = answer.list;
    this.dropUnused(previous);
    return whole;
  }

  /** How many lists are kept (for tests). */
  get size() {
    return this.lists.size;
  }

  private dropUnused(id: number) {
    const list = this.lists.get(id);
    if (list && list.uses === 0 && id !== this.held) this.lists.delete(id);
  }
}
