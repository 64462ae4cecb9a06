/*
 * Supplies the notice page, its script and the data it shows, along with a script body for a small
 * note on other pages. The page starts empty: its script posts a "page" request, parses the JSON
 * that notice_page_json writes, and builds the heading, paragraphs and buttons. A click first
 * disables all the buttons, then posts the chosen action's id, so a second click cannot send
 * another choice. The note body does not depend on that page or its script.
 */
#include "shell/notice_page.hpp"

#include "json/json.hpp"

namespace dusklane::shell {
namespace {

// Must stay equal to the script address written inside kPage, or the page loads without its script
// and stays blank.
constexpr std::string_view kScriptPath = "/__notice/notice.js";

// The script is deferred, so the empty main element exists by the time the script looks for it.
// The styles are inline, which leaves the script as the one further file to fetch.
constexpr std::string_view kPage = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Dusklane Audio Library</title>
<style>
  body { margin: 0; min-height: 100vh; display: grid; place-items: center; background: #14122b;
         color: #ece9ff; font: 15px/1.5 system-ui, sans-serif; }
  main { max-width: 40rem; padding: 2rem; }
  h1 { font-size: 1.4rem; margin: 0 0 1rem; }
  p { margin: 0 0 0.8rem; overflow-wrap: anywhere; }
  .notice-actions { display: flex; gap: 0.6rem; margin-top: 1.4rem; flex-wrap: wrap; }
  button { font: inherit; padding: 0.45rem 1rem; border-radius: 6px; border: 1px solid #8f55ff;
           background: #2a1457; color: inherit; cursor: pointer; }
  button:first-child { background: #8f55ff; color: #fff; }
  button:disabled { opacity: 0.5; cursor: default; }
</style>
<script src="/__notice/notice.js" defer></script>
</head>
<body><main class="notice-page"></main></body>
</html>
)HTML";

// Texts go in as text, never as markup.
constexpr std::string_view kScript = R"JS("use strict";
(() => {
  const channel = window.webkit.messageHandlers.dusklane;
  const post = (message) => channel.postMessage(message);
  const element = (tag, className, text) => {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  };
  post({ kind: "notice", name: "page" }).then((answer) => {
    const page = JSON.parse(answer.json);
    const main = document.querySelector("main");
    main.append(element("h1", "notice-heading", page.heading));
    for (const text of page.paragraphs) main.append(element("p", "notice-text", text));
    const actions = element("div", "notice-actions");
    for (const action of page.actions) {
      const button = element("button", "notice-action", action.label);
      button.type = "button";
      button.addEventListener("click", () => {
        for (const b of actions.querySelectorAll("button")) b.disabled = true;
        post({ kind: "notice", name: "choose", action: action.id });
      });
      actions.append(button);
    }
    main.append(actions);
    document.title = page.heading;
  });
})();
)JS";

// Expects `text` as an argument of the function it becomes, and sets it through textContent so
// that markup in it is not interpreted. An earlier note is removed first, so notes do not pile up.
// Each timer holds its own element: when an old note has been replaced, its timer leaves the newer
// one alone, and removing a detached element does nothing.
constexpr std::string_view kNoteBody = R"JS(
  document.querySelector(".shell-note")?.remove();
  const note = document.createElement("div");
  note.className = "shell-note";
  note.setAttribute("role", "status");
  note.style.cssText = "position: fixed; top: 12px; left: 50%; transform: translateX(-50%); z-index: 2147483647;"
    + "display: flex; gap: 12px; align-items: center; max-width: 90vw; padding: 8px 10px 8px 14px;"
    + "border-radius: 8px; background: #2a1457; color: #fff; font: 14px/1.4 system-ui, sans-serif;"
    + "box-shadow: 0 4px 16px rgba(0, 0, 0, 0.35)";
  const message = document.createElement("span");
  message.textContent = text;
  const close = document.createElement("button");
  close.type = "button";
  close.textContent = "\u00d7";
  close.setAttribute("aria-label", "Dismiss notification");
  close.style.cssText = "border: 0; background: none; color: inherit; font-size: 18px; cursor: pointer";
  close.addEventListener("click", () => note.remove());
  note.append(message, close);
  document.body.append(note);
  setTimeout(() => note.remove(), 15000);
)JS";

}  // namespace

// Compares whole paths, so a query or another spelling does not match. The texts are copied
// because the response holds its body as a string.
std::optional<WebResponse> notice_page_file(std::string_view path) {
  if (path == kNoticePagePath) return WebResponse{200, "OK", "text/html; charset=utf-8", true, std::string(kPage)};
  if (path == kScriptPath) return WebResponse{200, "OK", "text/javascript", false, std::string(kScript)};
  return std::nullopt;
}

// The keys must match the ones kScript reads. A heading "A", no paragraphs and one action give
// {"heading":"A","paragraphs":[],"actions":[{"id":"retry","label":"Retry"}]}.
std::string notice_page_json(const NoticePage& page) {
  std::string out = "{\"heading\":" + json::to_json(page.heading) + ",\"paragraphs\":[";
  for (std::size_t i = 0; i < page.paragraphs.size(); ++i) {
    // Index 0 counts as false, so the comma goes before every item but the first.
    out += (i ? "," : "") + json::to_json(page.paragraphs[i]);
  }
  out += "],\"actions\":[";
  for (std::size_t i = 0; i < page.actions.size(); ++i) {
    out += (i ? ",{\"id\":" : "{\"id\":") + json::to_json(page.actions[i].id) +
           ",\"label\":" + json::to_json(page.actions[i].label) + "}";
  }
  return out + "]}";
}

std::string_view page_note_body() { return kNoteBody; }

}  // namespace dusklane::shell
