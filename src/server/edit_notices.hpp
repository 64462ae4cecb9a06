#pragma once

// What the page must hear about an edit that its answer cannot tell: a
// background album write-back the server refused, or a change the server
// saved whose library reload failed. Sent as the "backend-edit-notice" event
// {"message": text, "libraryChanged": bool}; with `libraryChanged` the cached
// library now holds the server's own state again and the page reloads it.
// Until a sink is set (or in tests without one) notices go nowhere.

#include <string>
#include <string_view>

#include "models/library_access.hpp"

namespace dusklane::server {

inline constexpr std::string_view kEditNoticeEvent = "backend-edit-notice";

// The page's event sink, set once when the window exists.
void set_edit_notice_sink(EventSink sink);

void send_edit_notice(const std::string& message, bool library_changed);

}  // namespace dusklane::server
