// The interface's vocabulary for native failure texts.

export type BackendErrorClass = 'connectivity' | 'throttled' | 'authentication' | 'configuration' | 'other';

export const CONNECTIVITY_EVENT = 'tessan-backend-connectivity-error';

export interface ConnectivityEventDetail {
  message: string;
  happenedAt: number;
  source?: 'heartbeat';
}

const PRODUCT_NAME = 'Dusklane Audio Library';

/** The message of a rejection value: an error's message, else the value as text. */
export function errorMessage(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/**
 * `work` with its failure ignored, for the reason given: the page goes on as if it had succeeded (the
 * value is undefined), and the console says what failed and why that is all right.
 */
export function ignoringFailure<T>(work: Promise<T>, reason: string): Promise<T | undefined> {
  return work.catch((failure: unknown) => {
    console.warn(`Ignored (${reason}): ${errorMessage(failure)}`);
    return undefined;
  });
}

/** Resolves once `work` has settled either way: for a chain whose links each report their own failure. */
export const whenSettled = (work: Promise<unknown>): Promise<void> =>
  work.then(
    () => undefined,
    () => undefined,
  );

/** Replaces the whole word "Tessan" (exact case) by the product name. */
export function replaceServerWord(text: string): string {
  return text.replace(/(?<![A-Za-z0-9_])Tessan(?![A-Za-z0-9_])/g, PRODUCT_NAME);
}

// Lower-case phrases; the two naming the server are also matched after the server word was replaced.
const BACKEND_PHRASES = ['unable to reach tessan backend', 'unable to reach tessan backend route'];
const CONNECTIVITY_PHRASES = [
  "couldn't reach the configured homeserver",
  ...BACKEND_PHRASES,
  ...BACKEND_PHRASES.map((phrase) => phrase.replace('tessan', PRODUCT_NAME.toLowerCase())),
  'error sending request',
  'connection refused',
  'connection reset',
  'operation timed out',
  'timed out',
  'deadline has elapsed',
  'dns error',
  'failed to lookup address',
  'network is unreachable',
  'broken pipe',
  'unexpected eof',
];

export function isConnectivityError(text: string): boolean {
  const lower = text.toLowerCase();
  return CONNECTIVITY_PHRASES.some((phrase) => lower.includes(phrase));
}

function containsWord(lower: string, word: string): boolean {
  return new RegExp(`(?<![a-z0-9_])${word}(?![a-z0-9_])`).test(lower);
}

const CLASS_RULES: { errorClass: BackendErrorClass; phrases: string[]; word: string }[] = [
  {
    errorClass: 'throttled',
    phrases: ['authentication_throttled', 'authentication is temporarily throttled', 'too many authentication attempts'],
    word: '429',
  },
  {
    errorClass: 'authentication',
    phrases: [
      'not authenticated',
      'authentication failed',
      'username or password',
      'backend username is required',
      'backend password is required',
      "username must not contain ':'",
      'credentials were rejected',
    ],
    word: '401',
  },
  {
    errorClass: 'configuration',
    phrases: [
      'untrusted_proxy',
      'untrusted proxy',
      'untrusted_managed_ingress',
      'invalid_forwarded_',
      'forwarded_host_mismatch',
      'forbidden_forwarding_header',
      'backend configuration',
      'direct_remote_access_denied',
      'direct remote access',
      'host_not_allowed',
      'host is not configured',
      'origin_required',
      'invalid_origin',
      'cross_site_request',
      'invalid tessan backend url',
      'invalid dusklane audio library backend url',
      'backend url must',
      'backend url is not configured',
      'public tessan backend origins must use https',
      'backend origins must use https',
    ],
    word: '421',
  },
];

export function classifyBackendError(text: string): BackendErrorClass {
  if (isConnectivityError(text)) return 'connectivity';
  const lower = text.toLowerCase();
  const rule = CLASS_RULES.find(({ phrases, word }) => phrases.some((phrase) => lower.includes(phrase)) || containsWord(lower, word));
  return rule ? rule.errorClass : 'other';
}

const RETRY_PATTERNS = [/retry[_\- ]?after(?:seconds)?[=: ]+(\d+)/i, /retry after\s+(\d+)/i];

/** The retry time a throttling message names, in whole seconds, or null. */
export function parseRetryAfterSeconds(text: string): number | null {
  const matches = RETRY_PATTERNS.map((pattern) => pattern.exec(text)).filter((m): m is RegExpExecArray => m !== null);
  if (matches.length === 0) return null;
  const first = matches.reduce((a, b) => (b.index < a.index ? b : a));
  const seconds = Number(first[1]);
  return Number.isFinite(seconds) && seconds > 0 ? seconds : null;
}

export function raiseConnectivityEvent(message: string, source?: 'heartbeat'): void {
  if (typeof window === 'undefined') return;
  const detail: ConnectivityEventDetail = { message, happenedAt: Date.now() };
  if (source) detail.source = source;
  window.dispatchEvent(new CustomEvent(CONNECTIVITY_EVENT, { detail }));
}
