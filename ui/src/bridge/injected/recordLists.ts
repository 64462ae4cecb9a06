// Record lists the page was answered with, by id. The native side decides which records of an answer
// changed from the list the page held as it asked, and sends only those; the page rebuilds the answer from
// the records it already has, so unchanged records stay the same objects from answer to answer.
import { unreadable, type NativeAnswer } from './protocol';

interface KeptList {
  records: readonly unknown[];
  uses: number;
}

export interface RecordDelta {
  length: number;
  changed: [number, unknown][];
  frame: unknown;
}

type JsonObject = Record<string, unknown>;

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
    const path = (answer.records ?? '').split('/').slice(1);
    const key = path.pop();
    if (key === undefined || answer.list === undefined) throw unreadable(name);
    const holder = (root: unknown) => path.reduce((object, member) => (object as JsonObject)[member], root) as JsonObject;
    let whole = value;
    if (answer.base !== undefined) {
      const delta = value as RecordDelta;
      const base = this.lists.get(answer.base);
      if (!base || base.records.length !== delta.length) throw unreadable(name);
      const records = base.records.slice();
      for (const [index, record] of delta.changed) records[index] = record;
      holder(delta.frame)[key] = records;
      whole = delta.frame;
    }
    // A copy of the list: the page may reorder its own.
    const records = holder(whole)[key];
    if (!Array.isArray(records)) throw unreadable(name);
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
