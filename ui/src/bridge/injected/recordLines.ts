// A whole record list travels as lines: the answer's frame (its list empty), the records' keys, then lines
// each holding an array of records in order, each record a row: a mask of the values it shares with the
// row before it on its line, then the values it does not share, in the keys' order (bit k of the mask
// stands for key k). Read a line at a time, a library's answer is never one long string, and the lines that
// have arrived are read while the rest is on its way. Without keys, and with what neighbours share said
// once, the text is a third as long, and a shared text is one string on the page.
import { placeOf } from './recordPointer';
import { isTrackKeys, trackOf } from './trackRows';

function isKeyList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((key) => typeof key === 'string');
}

type Build = (values: readonly unknown[]) => unknown;

// A record's arrays are its own, as they would be parsed, except an empty one: most tracks list no source
// tags, and an array each would add some sixty bytes to every one of them. Frozen, the shared one can be
// read as any other but never changed under another record.
const NO_ITEMS: readonly unknown[] = Object.freeze([]);
const sharedIfEmpty = (value: unknown) => (Array.isArray(value) && value.length === 0 ? NO_ITEMS : value);

const builderOf = (keys: readonly string[]): Build =>
  isTrackKeys(keys)
    ? trackOf
    : (values) => {
        const record: Record<string, unknown> = {};
        for (let k = 0; k < keys.length; k += 1) record[keys[k]] = values[k];
        return record;
      };

export class RecordLines {
  private frame: unknown;
  private keys: string[] = [];
  private build: Build = () => undefined;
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
      this.build = builderOf(value);
      return;
    }
    if (!Array.isArray(value)) throw new Error('a line without records');
    const keys = this.keys;
    const masks = 2 ** keys.length;
    const values: unknown[] = new Array(keys.length).fill(null);
    let first = true;
    for (const row of value) {
      if (!Array.isArray(row)) throw new Error('a record that is not a row');
      const mask: unknown = row[0];
      if (typeof mask !== 'number' || !Number.isInteger(mask) || mask < 0 || mask >= masks) throw new Error('a row without its mask');
      if (first && mask !== 0) throw new Error('a first row that repeats');
      first = false;
      let repeated = mask;
      let next = 1;
      for (let k = 0; k < keys.length; k += 1, repeated >>>= 1) {
        if ((repeated & 1) === 0) values[k] = sharedIfEmpty(row[next++]);
        else if (Array.isArray(values[k]) && values[k] !== NO_ITEMS) values[k] = (values[k] as unknown[]).slice();
      }
      if (next !== row.length) throw new Error('a record of other keys');
      this.records.push(this.build(values));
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
