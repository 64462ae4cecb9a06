#pragma once

namespace dusklane::shell {

// The page engine paces its garbage collector by the machine's memory: with
// gigabytes to spare it lets a page's heap grow to two or three times what is
// live before collecting. For a library of tens of thousands of tracks that
// is a few hundred megabytes of garbage held at each load or edit, and its
// collection runs in the second after the library is drawn. Paces it as on a
// 512 MiB machine instead: a collection once a fraction of what is live has
// been allocated again, the smaller the larger the heap. The heap itself may
// still grow past that size. Over a 50,000-track library (bench/webview) it
// holds the web process's peak to about 490 MiB instead of 970 MiB. Keeps a
// pacing the user chose. Call before any
// thread that reads the environment starts and before the web view exists.
void pace_page_garbage_collection();

}  // namespace dusklane::shell
