// A large answer waits, gzip-compressed, at a path on our own scheme and is streamed from there. Its steps
// are kept as performance measures ("dusklane <name> native|transfer|parse") for anyone timing the page.
import { unreadable } from './protocol';

function measure(name: string, step: string, start: number, end: number) {
  try {
    performance.measure(`dusklane ${name} ${step}`, { start, end });
  } catch {
    // The timings are a help only.
  }
}

// Decoded a piece at a time as it inflates and joined once: reading the body whole first would hold its
// bytes twice more beside the text while the page reads a library.
async function inflated(response: Response): Promise<string> {
  if (!response.body) throw response.status;
  const reader = response.body.pipeThrough(new DecompressionStream('gzip')).getReader();
  const decoder = new TextDecoder();
  const pieces: string[] = [];
  for (;;) {
    const { done, value } = await reader.read();
    pieces.push(done ? decoder.decode() : decoder.decode(value, { stream: true }));
    if (done) return pieces.join('');
  }
}

/** The value of the answer to `name` kept at `path`; `sent` is when the call was posted. */
export async function fetchAnswer(name: string, path: string, sent: number, load: typeof fetch = fetch): Promise<unknown> {
  const answered = performance.now();
  let text: string;
  try {
    const response = await load(path);
    if (!response.ok) throw response.status;
    text = await inflated(response);
  } catch {
    throw unreadable(name);
  }
  const received = performance.now();
  const value: unknown = JSON.parse(text);
  measure(name, 'native', sent, answered);
  measure(name, 'transfer', answered, received);
  measure(name, 'parse', received, performance.now());
  return value;
}
