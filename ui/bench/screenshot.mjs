// Renders the built UI with a generated library and saves screenshots: node bench/screenshot.mjs [tracks]
import { mkdir } from 'node:fs/promises';
import { launchBrowser } from './browser.mjs';
import { BOOTSTRAP_ROUTE, fakeShimScript, generateBootstrap } from './fakeLibrary.mjs';
import { serveDist } from './staticServer.mjs';

const trackCount = Number(process.argv[2] ?? 1000);
const outDir = new URL('./out/', import.meta.url);
await mkdir(outDir, { recursive: true });
const state = generateBootstrap(trackCount);
const extra = {};
const browser = await launchBrowser();
const server = await serveDist(extra);
try {
  for (const theme of ['dark', 'light']) {
    state.bootstrap.settings.theme = theme;
    extra[BOOTSTRAP_ROUTE] = JSON.stringify(state);
    const page = await browser.newPage();
    await page.setViewport({ width: 1440, height: 960 });
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.evaluateOnNewDocument(fakeShimScript());
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForSelector('.sidebar');
    await page.screenshot({ path: new URL(`dashboard-${theme}.png`, outDir).pathname });
    await page.click('.sidebar-browse-nav .nav-item:nth-of-type(2)');
    await page.waitForSelector('.track-row');
    await page.screenshot({ path: new URL(`tracks-${theme}.png`, outDir).pathname });
    await page.close();
  }
  console.log(`screenshots in ${outDir.pathname}`);
} finally {
  await browser.close();
  server.close();
}
