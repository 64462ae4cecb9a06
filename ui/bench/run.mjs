// Times the built UI with a generated library in headless chromium: node bench/run.mjs [tracks]
// Prints the time to the first painted library frame and keystroke-to-repaint times of the track search.
import { launchBrowser } from './browser.mjs';
import { BOOTSTRAP_ROUTE, fakeShimScript, generateBootstrap } from './fakeLibrary.mjs';
import { serveDist } from './staticServer.mjs';

const trackCount = Number(process.argv[2] ?? 50000);
const RUNS = 3;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (ms) => `${ms.toFixed(1)} ms`;

// In the page: wait until a selector exists and the frame holding it has been painted.
const PAINTED = `(selector) => new Promise((resolve) => {
  const done = () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
  if (document.querySelector(selector)) return done();
  const observer = new MutationObserver(() => {
    if (document.querySelector(selector)) { observer.disconnect(); done(); }
  });
  observer.observe(document.documentElement, { childList: true, subtree: true });
})`;

// In the page: type one value into the search as the user's keystroke would, and time until the repaint.
async function keystroke(page, value) {
  return page.evaluate(async (text) => {
    const input = document.querySelector('input[type=search]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const start = performance.now();
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return { ms: performance.now() - start, rows: document.querySelectorAll('.track-row').length };
  }, value);
}

const stateJson = JSON.stringify(generateBootstrap(trackCount));
const server = await serveDist({ [BOOTSTRAP_ROUTE]: stateJson });
const browser = await launchBrowser();
const shim = fakeShimScript();
console.log(`library: ${trackCount.toLocaleString()} tracks, initial state ${(stateJson.length / 1e6).toFixed(1)} MB of JSON`);
try {
  const firstPaint = [];
  const stateArrived = [];
  const tracksPaint = [];
  const keys = [];
  for (let run = 0; run < RUNS; run += 1) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1440, height: 960 });
    await page.evaluateOnNewDocument(shim);
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`, { waitUntil: 'domcontentloaded' });
    firstPaint.push(await page.evaluate(`(${PAINTED})('.sidebar .nav-count')`));
    stateArrived.push(
      await page.evaluate(
        (route) => performance.getEntriesByName(new URL(route, location.href).href)[0]?.responseEnd ?? NaN,
        BOOTSTRAP_ROUTE,
      ),
    );
    const clickedAt = await page.evaluate(() => {
      const start = performance.now();
      document.querySelectorAll('.sidebar-browse-nav .nav-item')[1].click();
      return start;
    });
    tracksPaint.push((await page.evaluate(`(${PAINTED})('.track-row')`)) - clickedAt);
    for (const value of ['a', 'am', 'amb', 'ambe', 'amber', 'amber 1', '']) keys.push({ value, ...(await keystroke(page, value)) });
    await page.close();
  }
  console.log(
    `first paint of the library (navigation start → painted main frame): median ${fmt(median(firstPaint))} of ${firstPaint.map(fmt).join(', ')}`,
  );
  console.log(
    `  of which the stand-in's delivery of the initial state (its text fully received): median ${fmt(median(stateArrived))} of ${stateArrived.map(fmt).join(', ')}`,
  );
  console.log(`open Tracks (click → painted first page): median ${fmt(median(tracksPaint))} of ${tracksPaint.map(fmt).join(', ')}`);
  const times = keys.map((k) => k.ms);
  console.log(`search keystroke → repaint: median ${fmt(median(times))}, worst ${fmt(Math.max(...times))} over ${times.length} keystrokes`);
  for (const { value, ms, rows } of keys.slice(0, 7)) console.log(`  "${value}": ${fmt(ms)} (${rows} rows on the page)`);
} finally {
  await browser.close();
  server.close();
}
