#pragma once

// Page scripts shared by the benchmarks that drive the real program.

namespace dusklane::bench {

// Clicks a rating star or the favourite button of the first listed row and
// answers {painted, settled}: ms from the click to the first frame in which
// the row shows the change, and to the frame in which its buttons are
// enabled again (the command's answer applied), waiting at most
// `settleLimit` ms for the latter.
constexpr const char* kEditRow = R"JS(
  const [kind, settleLimit, done] = arguments;
  const row = () => document.querySelector('.track-list .track-row');
  const filled = () => row().querySelectorAll('.track-rating-star.is-filled').length;
  const favourite = () => row().querySelector('.track-favorite').classList.contains('is-active');
  const frames = (until, limit) => new Promise((resolve) => {
    const start = performance.now();
    const frame = () => (until() || performance.now() - start > limit ? resolve() : requestAnimationFrame(frame));
    requestAnimationFrame(frame);
  });
  (async () => {
    const start = performance.now();
    let shows;
    if (kind === 'rating') {
      const wanted = filled() === 4 ? 3 : 4;
      row().querySelectorAll('.track-rating-star')[wanted - 1].click();
      shows = () => filled() === wanted;
    } else {
      const wanted = !favourite();
      row().querySelector('.track-favorite').click();
      shows = () => favourite() === wanted;
    }
    await frames(shows, 10000);
    const painted = performance.now() - start;
    await frames(() => !row().querySelector('.track-favorite').disabled && !row().querySelector('.track-rating-star').disabled, settleLimit);
    const settled = performance.now() - start;
    done({ painted, settled, shown: shows() });
  })().catch((error) => done({ failed: String(error) }));
)JS";

}  // namespace dusklane::bench
