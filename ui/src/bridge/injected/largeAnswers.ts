// A large answer waits, gzip-compressed, at a path on our own scheme and is streamed from there. Its steps
// are kept as performance measures ("dusklane <name> native|transfer|parse") for anyone timing the page.
import { unreadable } from './protocol';
import { RecordLines } from './recordLines';

function measure(name: string, step: string, start: number, end: number) {
  try {
    performance.measure(`dusklane ${name} ${step}`, { start, end });
  } catch {
    // The timings are a help only.
  }
}

// Hands the answer's text to `take` a piece at a time as it inflates.
async function eachInflatedPiece(response: Response, take: (piece: string) => void) {
  if (!response.body) throw response.status;
  const reader = response.body.pipeThrough(new DecompressionStream('gzip')).getReader();
  const decoder = new TextDecoder();
  for (;;) {
    const { done, value } = await reader.read();
    take(done ? decoder.decode() : decoder.decode(value, { stream: true }));
    if (done) return;
  }
}

// Joined once at the end: reading the body whole first would hold its bytes twice more beside the text.
async function wholeText(response: Response): Promise<string> {
  const pieces: string[] = [];
  await eachInflatedPiece(response, (piece) => pieces.push(piece));
  return pieces.join('');
}

// Each line handed to `lines` as soon as it has arrived.
async function readEachLine(response: Response, lines: RecordLines) {
  let pending: string[] = [];
  await eachInflatedPiece(response, (piece) => {
    let start = 0;
    for (let end = piece.indexOf('\n'); end !== -1; end = piece.indexOf('\n', start)) {
      pending.push(piece.slice(start, end));
      lines.read(pending.join(''));
      pending = [];
      start = end + 1;
    }
    if (start < piece.length) pending.push(start === 0 ? piece : piece.slice(start));
  });
  if (pending.length > 0) lines.read(pending.join(''));
}

/**
 * The value of the answer to `name` kept at `path`; `sent` is when the call was posted. With `linesPointer`
 * the text is a record list as lines (see RecordLines) whose records belong at that pointer: its lines are
 * read as they arrive, so "transfer" includes reading all but the last one.
 */
export async function fetchAnswer(
  name: string,
  path: string,
  sent: number,
  load: typeof fetch = fetch,
  linesPointer?: string,
): Promise<unknown> {
  const answered = performance.now();
  try {
    const response = await load(path);
    if (!response.ok) throw response.status;
    let value: unknown;
    let received: number;
    if (linesPointer === undefined) {
      const text = await wholeText(response);
      received = performance.now();
      value = JSON.parse(text);
    } else {
      const lines = new RecordLines();
      await readEachLine(response, lines);
      received = performance.now();
      value = lines.value(linesPointer);
    }
    measure(name, 'native', sent, answered);
    measure(name, 'transfer', answered, received);
    measure(name, 'parse', received, performance.now());
    return value;
  } catch {
    throw unreadable(name);
  }
}
