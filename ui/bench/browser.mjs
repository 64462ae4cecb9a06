// Launches Debian's chromium headless through puppeteer-core.
import puppeteer from 'puppeteer-core';

const CANDIDATES = [process.env.CHROMIUM_PATH, '/usr/bin/chromium', '/usr/bin/chromium-browser'].filter(Boolean);

export async function launchBrowser() {
  const { existsSync } = await import('node:fs');
  const executablePath = CANDIDATES.find((path) => existsSync(path));
  if (!executablePath) throw new Error('chromium not found (apt-get install chromium, or set CHROMIUM_PATH)');
  return puppeteer.launch({ executablePath, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
}
