#pragma once

// The shell's own notice page, shown in place of the web interface when the
// interface cannot run (its library cannot be opened, its page keeps
// crashing): a heading, a few paragraphs and a row of buttons. It needs
// nothing of the web interface, so it shows even when that is what fails.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/web_scheme.hpp"

namespace dusklane::shell {

struct NoticeAction {
  std::string id;  // handed back when the button is pressed
  std::string label;
};

struct NoticePage {
  std::string heading;
  std::vector<std::string> paragraphs;
  std::vector<NoticeAction> actions;
};

inline constexpr std::string_view kNoticePagePath = "/__notice/index.html";

// The notice page's own files (page, script), served beside the embedded
// web files; none for any other path.
std::optional<WebResponse> notice_page_file(std::string_view path);

// What the notice page's script is answered with when it asks for its texts.
std::string notice_page_json(const NoticePage& page);

// Function body that shows `text` in a small note over whatever page is
// shown (outside the page's own elements), until closed or for a while.
std::string_view page_note_body();

}  // namespace dusklane::shell
