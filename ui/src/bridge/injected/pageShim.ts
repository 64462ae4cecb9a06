// window.__DUSKLANE__: the page's interface to the native shell (see ../shim.ts for its type). Every answer
// is {ok, json}, {ok, fetch} or {ok: false, error}; a failure rejects with the plain error text.
import type { DusklaneShim, EventEnvelope, ThemeName } from '../shim';
import { fetchAnswer } from './largeAnswers';
import { Listeners } from './listeners';
import { unreadable, type MessageChannel, type NativeAnswer, type PageMessage } from './protocol';
import { RecordLists } from './recordLists';
import { readLines } from './recordLines';

/** The theme event the shell emits; its payload is the theme's name. */
export const THEME_CHANGED_EVENT = 'dusklane://theme-changed';

export interface InjectedShim extends DusklaneShim {
  /** Called by the shell with an event and its payload as JSON text. */
  __deliver(event: string, payloadJson: string): void;
}

interface DialogFilter {
  name?: string;
  extensions?: string[];
}

function linesValue(name: string, text: string, pointer: string): unknown {
  try {
    return readLines(text, pointer);
  } catch {
    throw unreadable(name);
  }
}

/**
 * What the page asks for first thing, asked for as soon as the shim is installed: the answer is then under
 * way while the page's scripts load. The page's first call of each, without arguments, takes that answer.
 */
export const START_UP_COMMANDS: readonly string[] = ['bootstrap_cached_app_state'];

// The arguments of a call made without any.
const NO_ARGUMENTS = '{}';

export function createPageShim(
  channel: MessageChannel,
  load: typeof fetch = (path) => fetch(path),
  askedEarly: readonly string[] = [],
): InjectedShim {
  const lists = new RecordLists();
  const listeners = new Listeners();
  const early = new Map<string, Promise<unknown>>();

  async function post(message: PageMessage): Promise<unknown> {
    const sent = performance.now();
    const held = lists.hold();
    message.held = held;
    try {
      const answer: NativeAnswer | null | undefined = await channel.postMessage(message);
      if (!answer?.ok) throw answer ? answer.error : 'No answer from the application';
      const name = String(message.name);
      const lines = answer.lines ? (answer.records ?? '') : undefined;
      const value =
        answer.fetch !== undefined
          ? await fetchAnswer(name, answer.fetch, sent, load, lines)
          : answer.json === undefined
            ? undefined
            : lines === undefined
              ? JSON.parse(answer.json)
              : linesValue(name, answer.json, lines);
      return answer.records === undefined ? value : lists.take(name, answer, value);
    } finally {
      lists.release(held);
    }
  }

  function invoke(command: string, args?: unknown): Promise<unknown> {
    const message: PageMessage = { kind: 'invoke', name: String(command) };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) message.bytes = true;
    else message.args = args === undefined ? NO_ARGUMENTS : JSON.stringify(args);
    const asked = message.args === NO_ARGUMENTS ? early.get(message.name) : undefined;
    if (asked) {
      early.delete(message.name);
      return asked;
    }
    return post(message);
  }

  for (const name of askedEarly) {
    const asked = post({ kind: 'invoke', name, args: NO_ARGUMENTS });
    // A failure is the taker's to see; one never taken is no error.
    asked.catch(() => undefined);
    early.set(name, asked);
  }

  const listen = (event: string, handler: (envelope: EventEnvelope) => void) => listeners.listen(event, handler);
  const windowOp = <T>(name: string, fields: Record<string, unknown> = {}) => post({ kind: 'window', name, ...fields }) as Promise<T>;

  const shim: DusklaneShim = {
    invoke,
    listen,
    window: Object.freeze({
      innerSize: () => windowOp<{ width: number; height: number }>('innerSize'),
      scaleFactor: () => windowOp<number>('scaleFactor'),
      isResizable: () => windowOp<boolean>('isResizable'),
      isAlwaysOnTop: () => windowOp<boolean>('isAlwaysOnTop'),
      theme: () => windowOp<ThemeName | null>('theme'),
      setSize: (size: { width: number; height: number; logical: boolean }) =>
        windowOp<void>('setSize', { width: Number(size.width), height: Number(size.height), logical: Boolean(size.logical) }),
      setResizable: (value: boolean) => windowOp<void>('setResizable', { value: Boolean(value) }),
      setAlwaysOnTop: (value: boolean) => windowOp<void>('setAlwaysOnTop', { value: Boolean(value) }),
      setTheme: (theme: ThemeName | null) => windowOp<void>('setTheme', { theme: theme == null ? '' : String(theme) }),
      startDragging: () => windowOp<void>('startDragging'),
      onThemeChanged: (handler: (theme: ThemeName) => void) =>
        listen(THEME_CHANGED_EVENT, (envelope) => handler(envelope.payload as ThemeName)),
    }),
    dialog: Object.freeze({
      open: (options: { directory: boolean; title?: string; filters?: DialogFilter[] }) => {
        const opts = options ?? { directory: false };
        const filters = Array.isArray(opts.filters) ? opts.filters : [];
        const extensions = filters.flatMap((filter) => (filter.extensions ?? []).map(String));
        return post({
          kind: 'dialog',
          name: 'open',
          directory: Boolean(opts.directory),
          title: opts.title == null ? '' : String(opts.title),
          filterName: filters[0]?.name ? String(filters[0].name) : '',
          extensions: extensions.join('\n'),
        }) as Promise<string | null>;
      },
    }),
  };
  Object.defineProperty(shim, '__deliver', { value: (event: string, payloadJson: string) => listeners.deliver(event, payloadJson) });
  return Object.freeze(shim) as InjectedShim;
}

interface WebKitWindow {
  webkit?: { messageHandlers?: { dusklane?: MessageChannel } };
}

/**
 * Defines window.__DUSKLANE__ once, where the shell's channel exists. The start-up commands are asked for
 * on the application's page only, not on the shell's own pages (under "/__").
 */
export function installPageShim(target: Window & WebKitWindow) {
  if (target.__DUSKLANE__) return;
  const channel = target.webkit?.messageHandlers?.dusklane;
  if (!channel) return;
  const pathname = target.location?.pathname;
  const askedEarly = pathname !== undefined && !pathname.startsWith('/__') ? START_UP_COMMANDS : [];
  Object.defineProperty(target, '__DUSKLANE__', { value: createPageShim(channel, undefined, askedEarly) });
}
