// What the page and the native shell say to each other over the script message channel.

/** A call from the page: a command, a window operation or a dialog. */
export interface PageMessage {
  kind: 'invoke' | 'window' | 'dialog';
  name: string;
  /** The record list the page holds as it asks (0: none); see RecordLists. */
  held?: number;
  [field: string]: unknown;
}

/**
 * The native answer: `json` text, or `fetch`, the path of a large answer on our scheme; a failure carries
 * the plain error text. An answer with the library's records names where they sit (`records`, a JSON
 * pointer) and the list they are kept as from now on (`list`); with `base` it is a delta against that kept
 * list: {length, changed: [[index, record], ...], frame: the answer with an empty list}; with `lines` its
 * text is the whole answer as the lines RecordLines reads.
 */
export interface NativeAnswer {
  ok: boolean;
  json?: string;
  fetch?: string;
  error?: unknown;
  records?: string;
  list?: number;
  base?: number;
  lines?: boolean;
}

/** The channel WebKit offers the page (window.webkit.messageHandlers.dusklane). */
export interface MessageChannel {
  postMessage(message: PageMessage): Promise<NativeAnswer | null | undefined>;
}

/** The rejection of a call whose answer arrived but could not be read. */
export const unreadable = (name: string) => `The answer of ${name} could not be read`;
