// Readings of the settings that concern the library server.
import type { AppSettings } from '../types';

/** Server mode; the settings then say where the server is. */
export const usesBackend = (settings: AppSettings | null | undefined): settings is AppSettings & { library_source: 'tessan_backend' } =>
  settings?.library_source === 'tessan_backend';

/** Changes whenever the source, address or credentials change: work started under another value is stale. */
export function backendSettingsSignature(settings: AppSettings | null | undefined): string {
  return JSON.stringify([
    settings?.library_source ?? null,
    settings?.tessan_backend_url?.trim() ?? null,
    settings?.tessan_backend_username?.trim() ?? null,
    settings?.tessan_backend_password ?? null,
  ]);
}

export function credentialsComplete(settings: AppSettings): boolean {
  const url = settings.tessan_backend_url?.trim() ?? '';
  const user = settings.tessan_backend_username?.trim() ?? '';
  const password = settings.tessan_backend_password?.trim() ?? '';
  return url !== '' && user !== '' && password !== '' && !user.includes(':');
}

/** The address, user name or password differ, ignoring surrounding white space where the server does. */
export const credentialsDiffer = (a: AppSettings, b: AppSettings) =>
  (a.tessan_backend_url?.trim() ?? '') !== (b.tessan_backend_url?.trim() ?? '') ||
  (a.tessan_backend_username?.trim() ?? '') !== (b.tessan_backend_username?.trim() ?? '') ||
  a.tessan_backend_password !== b.tessan_backend_password;
