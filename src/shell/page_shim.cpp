#include "shell/page_shim.hpp"

namespace dusklane::shell {

std::string_view page_shim_source() {
  return R"JS((() => {
  "use strict";
  if (window.__DUSKLANE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.dusklane;
  if (!channel) return;

  // Every answer is {ok, json}, {ok, fetch} or {ok: false, error}; failures
  // reject with the plain error text.
  function post(message) {
    const sent = performance.now();
    return channel.postMessage(message).then((answer) => {
      if (!answer || !answer.ok) throw answer ? answer.error : "No answer from the application";
      if (answer.fetch !== undefined) return fetchAnswer(String(message.name), answer.fetch, sent);
      return answer.json === undefined ? undefined : JSON.parse(answer.json);
    });
  }

  function measure(name, step, start, end) {
    try {
      performance.measure("dusklane " + name + " " + step, { start, end });
    } catch (error) {
      // The timings are a help only.
    }
  }

  // A large answer waits, gzip-compressed, at the path `fetch` names on our
  // own scheme and is streamed from there. Its steps are kept as performance
  // measures ("dusklane <name> native|transfer|parse") for anyone timing the
  // page.
  function fetchAnswer(name, path, sent) {
    const answered = performance.now();
    const inflated = (response) =>
      new Response(response.body.pipeThrough(new DecompressionStream("gzip"))).text();
    return fetch(path)
      .then((response) => (response.ok ? inflated(response) : Promise.reject(response.status)))
      .catch(() => {
        throw "The answer of " + name + " could not be read";
      })
      .then((text) => {
        const received = performance.now();
        const value = JSON.parse(text);
        measure(name, "native", sent, answered);
        measure(name, "transfer", answered, received);
        measure(name, "parse", received, performance.now());
        return value;
      });
  }

  const listeners = new Map();
  let nextListenerId = 1;

  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("listen needs a handler function");
    const name = String(event);
    const id = nextListenerId++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return Promise.resolve(() => {
      const forEvent = listeners.get(name);
      if (forEvent) forEvent.delete(id);
    });
  }

  function deliver(event, payloadJson) {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    const payload = JSON.parse(payloadJson);
    for (const handler of [...forEvent.values()]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  function invoke(command, args) {
    const message = { kind: "invoke", name: String(command) };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      message.bytes = true;
    } else {
      message.args = JSON.stringify(args === undefined ? {} : args);
    }
    return post(message);
  }

  const windowOp = (name, fields) => post(Object.assign({ kind: "window", name }, fields));

  const shim = {
    invoke,
    listen,
    window: Object.freeze({
      innerSize: () => windowOp("innerSize"),
      scaleFactor: () => windowOp("scaleFactor"),
      isResizable: () => windowOp("isResizable"),
      isAlwaysOnTop: () => windowOp("isAlwaysOnTop"),
      theme: () => windowOp("theme"),
      setSize: (size) => windowOp("setSize", {
        width: Number(size.width), height: Number(size.height), logical: Boolean(size.logical),
      }),
      setResizable: (value) => windowOp("setResizable", { value: Boolean(value) }),
      setAlwaysOnTop: (value) => windowOp("setAlwaysOnTop", { value: Boolean(value) }),
      setTheme: (theme) => windowOp("setTheme", { theme: theme == null ? "" : String(theme) }),
      startDragging: () => windowOp("startDragging"),
      onThemeChanged: (handler) =>
        listen("dusklane://theme-changed", (envelope) => handler(envelope.payload)),
    }),
    dialog: Object.freeze({
      open: (options) => {
        const opts = options || {};
        const filters = Array.isArray(opts.filters) ? opts.filters : [];
        const extensions = [];
        for (const filter of filters) {
          for (const extension of filter.extensions || []) extensions.push(String(extension));
        }
        return post({
          kind: "dialog",
          name: "open",
          directory: Boolean(opts.directory),
          title: opts.title == null ? "" : String(opts.title),
          filterName: filters.length > 0 && filters[0].name ? String(filters[0].name) : "",
          extensions: extensions.join("\n"),
        });
      },
    }),
  };
  Object.defineProperty(shim, "__deliver", { value: deliver });
  Object.defineProperty(window, "__DUSKLANE__", { value: Object.freeze(shim) });
})();
)JS";
}

std::string_view page_event_delivery_body() {
  return "if (window.__DUSKLANE__) window.__DUSKLANE__.__deliver(event, payload);";
}

}  // namespace dusklane::shell
