// Samples the built UI's JavaScript while it loads a generated library, opens Tracks and takes a few
// keystrokes, and prints per step the functions that took the most time: node bench/profile.mjs [tracks] [top]
// (BACKEND=1: the library of a library server, in server mode).
// Build without minifying first (npx vite build --minify false) for readable function names.
import { launchBrowser } from './browser.mjs';
import { BOOTSTRAP_ROUTE, fakeShimScript, generateBootstrap } from './fakeLibrary.mjs';
import { serveDist } from './staticServer.mjs';

const trackCount = Number(process.argv[2] ?? 50000);
const top = Number(process.argv[3] ?? 40);

/** Self and total (self plus callees) time per function, from the samples and the time between them. */
function report(step, profile) {
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const parents = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parents.set(child, node.id);
  const nameOf = ({ callFrame: { functionName, url, lineNumber } }) =>
    `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}`;
  const self = new Map();
  const total = new Map();
  profile.samples.forEach((id, n) => {
    const ms = (profile.timeDeltas[n + 1] ?? 0) / 1000;
    const name = nameOf(nodes.get(id));
    self.set(name, (self.get(name) ?? 0) + ms);
    const onStack = new Set();
    for (let at = id; at !== undefined; at = parents.get(at)) onStack.add(nameOf(nodes.get(at)));
    for (const key of onStack) total.set(key, (total.get(key) ?? 0) + ms);
  });
  for (const [title, times] of [
    ['self', self],
    ['total', total],
  ]) {
    console.log(`${step}: ${title} time, top ${top}`);
    for (const [key, ms] of [...times].sort((a, b) => b[1] - a[1]).slice(0, top)) console.log(`${ms.toFixed(1).padStart(9)} ms  ${key}`);
  }
}

const backend = process.env.BACKEND === '1';
const server = await serveDist({ [BOOTSTRAP_ROUTE]: JSON.stringify(generateBootstrap(trackCount, { backend })) });
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1440, height: 960 });
  await page.evaluateOnNewDocument(fakeShimScript());
  const type = (value) =>
    page.evaluate((text) => {
      const input = document.querySelector('input[type=search]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }, value);
  const settleMs = Number(process.env.SETTLE_MS ?? 0);
  const steps = [
    [
      'load the library',
      async () => {
        await page.goto(`http://127.0.0.1:${server.address().port}/index.html`, { waitUntil: 'domcontentloaded' });
        await page.waitForSelector('.sidebar .nav-count');
      },
    ],
    // SETTLE_MS=n profiles the work that follows the first frame for n ms before Tracks is opened.
    ...(settleMs > 0 ? [['the work after the first paint', () => new Promise((resolve) => setTimeout(resolve, settleMs))]] : []),
    [
      'open Tracks',
      async () => {
        await page.click('.sidebar-browse-nav .nav-item:nth-of-type(2)');
        await page.waitForSelector('.track-row');
      },
    ],
    [
      'type and clear a search',
      async () => {
        for (const text of ['a', 'am', 'amb', 'amber', 'amber 1', '']) await type(text);
      },
    ],
    [
      'rate the first row and let the page settle',
      async () => {
        await page.click('.track-list .track-row .track-rating-star:nth-of-type(4)');
        await new Promise((resolve) => setTimeout(resolve, Number(process.env.EDIT_SETTLE_MS ?? 6000)));
      },
    ],
  ];
  const cdp = await page.createCDPSession();
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  for (const [step, run] of steps) {
    await cdp.send('Profiler.start');
    await run();
    report(step, (await cdp.send('Profiler.stop')).profile);
  }
} finally {
  await browser.close();
  server.close();
}
