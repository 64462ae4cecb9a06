// Resolves the shown theme from the setting, the window and the desktop, and writes it to the document.
import { useEffect, useLayoutEffect, useMemo, useState } from 'react';
import { nativeShim, type ThemeName } from '../bridge/shim';
import { accentPalette, applyAccentPalette, normalizeAccentColor, resolveTheme, watchDesktopTheme } from '../services/theme';

/**
 * The theme the shell put on the document before the page's first paint (the saved one), if any: it stands
 * until the settings arrive, so the first screens are drawn in it.
 */
export function startTheme(root: HTMLElement = document.documentElement): ThemeName | null {
  const theme = root.getAttribute('data-theme');
  return theme === 'light' || theme === 'dark' ? theme : null;
}

export function useResolvedTheme(setting: string | undefined): ThemeName {
  const [resolvedTheme, setResolvedTheme] = useState<ThemeName>(() => startTheme() ?? resolveTheme(setting));
  useEffect(() => {
    // Before the settings are known the window keeps the theme it started with.
    if (setting === undefined) return;
    const mode = setting;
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
  // A fixed choice is drawn in the same frame as the settings that carry it.
  return setting === 'light' || setting === 'dark' ? setting : resolvedTheme;
}

/** Puts the effective theme and the custom accent on the document element. */
export function useDocumentTheme(effectiveTheme: ThemeName, accentSetting: string | null | undefined) {
  const customAccent = normalizeAccentColor(accentSetting);
  const palette = useMemo(() => (customAccent ? accentPalette(customAccent, effectiveTheme) : null), [customAccent, effectiveTheme]);
  // Before the browser paints the frame that uses them.
  useLayoutEffect(() => {
    document.documentElement.setAttribute('data-theme', effectiveTheme);
  }, [effectiveTheme]);
  useLayoutEffect(() => applyAccentPalette(palette), [palette]);
  return customAccent;
}
