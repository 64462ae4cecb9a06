#pragma once

#include <webkit2/webkit2.h>

namespace dusklane::shell {

// The web view that events go to; set and cleared on the GTK main thread.
struct PageTarget {
  WebKitWebView* view = nullptr;
};

}  // namespace dusklane::shell
