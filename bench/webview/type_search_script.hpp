#pragma once

// Page scripts shared by the benchmarks that drive the real program.

namespace dusklane::bench {

// Types `text` one character at a time into the track search, starting from
// an empty field, and answers for each keystroke {painted, changed}: the time
// to the first frame after the list changed, and to the list's change itself
// (the page's own work; the rest is the wait for the frame).
constexpr const char* kTypeSearch = R"JS(
  const [text, done] = arguments;
  const input = document.querySelector('input[placeholder^="Search"]');
  const list = () => document.querySelector('.track-list');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const rows = () => list()?.textContent ?? '';
  const frames = (until, limit) => new Promise((resolve) => {
    const start = performance.now();
    const frame = () => (until() || performance.now() - start > limit ? resolve() : requestAnimationFrame(frame));
    requestAnimationFrame(frame);
  });
  const type = (value) => {
    setValue.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const times = [];
  (async () => {
    if (input.value !== '') {
      const before = rows();
      type('');
      await frames(() => rows() !== before, 5000);
      await new Promise((r) => setTimeout(r, 300));
    }
    for (let i = 1; i <= text.length; ++i) {
      const before = rows();
      let changed;
      const watcher = new MutationObserver(() => (changed ??= performance.now()));
      watcher.observe(list(), { childList: true, subtree: true, characterData: true });
      const start = performance.now();
      type(text.slice(0, i));
      await frames(() => rows() !== before, 5000);
      watcher.disconnect();
      times.push({ painted: performance.now() - start, changed: (changed ?? performance.now()) - start });
      await new Promise((r) => setTimeout(r, 300));
    }
    done(times);
  })().catch((error) => done({ failed: String(error) }));
)JS";

}  // namespace dusklane::bench
