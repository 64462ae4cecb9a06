// A whole record list travels as lines: the answer's frame (its list empty), then lines each holding an
// array of the records in order. Read a line at a time, a library's answer is never one long string, and
// the lines that have arrived are read while the rest is on its way.
import { placeOf } from './recordPointer';

export class RecordLines {
  private frame: unknown;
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
    if (!Array.isArray(value)) throw new Error('a line without records');
    for (const record of value) this.records.push(record);
  }

  /** The answer's value, its records in place at `pointer`. */
  value(pointer: string): unknown {
    if (this.lines === 0) throw new Error('no frame');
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
