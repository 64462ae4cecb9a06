// Resolves the shown theme from the setting, the window and the desktop, and writes it to the document.
import { useEffect, useMemo, useState } from 'react';
import { nativeShim, type ThemeName } from '../bridge/shim';
import { accentPalette, applyAccentPalette, normalizeAccentColor, resolveTheme, watchDesktopTheme } from './theme';

export function useResolvedTheme(setting: string | undefined): ThemeName {
  const [resolvedTheme, setResolvedTheme] = useState<ThemeName>(() => resolveTheme(setting));
  useEffect(() => {
    const mode = setting ?? 'system';
    let cancelled = false;
    const apply = (fromWindow?: ThemeName | null) => {
      if (!cancelled) setResolvedTheme(resolveTheme(mode, fromWindow));
    };
    apply();
    const cleanups: (() => void)[] = [];
    if (mode === 'system') cleanups.push(watchDesktopTheme(() => apply()));
    const shim = nativeShim();
    if (shim) {
      const follow = async () => {
        try {
          await shim.window.setTheme(mode === 'light' || mode === 'dark' ? mode : null);
          if (mode !== 'system') return apply();
          apply(await shim.window.theme());
          const stop = await shim.window.onThemeChanged((theme) => apply(theme));
          if (cancelled) stop();
          else cleanups.push(stop);
        } catch {
          apply();
        }
      };
      void follow();
    }
    return () => {
      cancelled = true;
      cleanups.forEach((cleanup) => cleanup());
    };
  }, [setting]);
  return resolvedTheme;
}

/** Puts the effective theme and the custom accent on the document element. */
export function useDocumentTheme(effectiveTheme: ThemeName, accentSetting: string | null | undefined) {
  const customAccent = normalizeAccentColor(accentSetting);
  const palette = useMemo(
    () => (customAccent ? accentPalette(customAccent, effectiveTheme) : null),
    [customAccent, effectiveTheme],
  );
  useEffect(() => {
    document.documentElement.setAttribute('data-theme', effectiveTheme);
  }, [effectiveTheme]);
  useEffect(() => applyAccentPalette(palette), [palette]);
  return customAccent;
}
