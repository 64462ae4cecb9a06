// A whole record list travels as lines: the answer's frame (its list empty), the records' keys, then lines
// each holding an array of records in order, each record the array of its values in the keys' order. Read a
// line at a time, a library's answer is never one long string, and the lines that have arrived are read
// while the rest is on its way. Without its keys repeated in every record, the text is half as long.
import { placeOf } from './recordPointer';

function isKeyList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((key) => typeof key === 'string');
}

export class RecordLines {
  private frame: unknown;
  private keys: string[] = [];
  private readonly records: unknown[] = [];
  private lines = 0;

  /** Reads the next line; throws on a line that is not what the answer holds there. */
  read(line: string) {
    const value: unknown = JSON.parse(line);
    this.lines += 1;
    if (this.lines === 1) {
      this.frame = value;
      return;
    }
    if (this.lines === 2) {
      if (!isKeyList(value)) throw new Error('no record keys');
      this.keys = value;
      return;
    }
    if (!Array.isArray(value)) throw new Error('a line without records');
    const keys = this.keys;
    for (const row of value) {
      if (!Array.isArray(row) || row.length !== keys.length) throw new Error('a record of other keys');
      const record: Record<string, unknown> = {};
      for (let k = 0; k < keys.length; k += 1) record[keys[k]] = row[k];
      this.records.push(record);
    }
  }

  /** The answer's value, its records in place at `pointer`. */
  value(pointer: string): unknown {
    if (this.lines < 2) throw new Error('no frame');
    const { holder, key } = placeOf(this.frame, pointer);
    if (!Array.isArray(holder[key]) || (holder[key] as unknown[]).length !== 0) throw new Error('no place for the records');
    holder[key] = this.records;
    return this.frame;
  }
}

/** The value of lines that came in one piece (an answer small enough to travel in the reply). */
export function readLines(text: string, pointer: string): unknown {
  const lines = new RecordLines();
  for (const line of text.split('\n')) lines.read(line);
  return lines.value(pointer);
}
