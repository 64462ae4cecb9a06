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
  // reject with the plain error text. An answer that carries the library's
  // records also names where they sit (`records`) and either the list they
  // are kept as (`list`) or the kept list it changes (`base`).
  function post(message) {
    const sent = performance.now();
    const held = holdList();
    message.held = held;
    return channel
      .postMessage(message)
      .then((answer) => {
        if (!answer || !answer.ok) throw answer ? answer.error : "No answer from the application";
        const name = String(message.name);
        const value = answer.fetch !== undefined
          ? fetchAnswer(name, answer.fetch, sent)
          : answer.json === undefined ? undefined : JSON.parse(answer.json);
        return answer.records === undefined ? value : Promise.resolve(value).then((v) => withRecords(name, answer, v));
      })
      .finally(() => releaseList(held));
  }

  // Record lists the page was answered with in full, by id: the one held
  // now, and older ones that calls still under way named as held. An answer
  // that changes a few records of a held list sends only those, and the
  // records are taken from here.
  const lists = new Map();
  let heldList = 0;

  function holdList() {
    const list = lists.get(heldList);
    if (list) list.uses += 1;
    return list ? heldList : 0;
  }

  function dropUnused(id) {
    const list = lists.get(id);
    if (list && list.uses === 0 && id !== heldList) lists.delete(id);
  }

  function releaseList(id) {
    const list = lists.get(id);
    if (!list) return;
    list.uses -= 1;
    dropUnused(id);
  }

  function sameValue(a, b) {
    if (a === b) return true;
    if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    const keys = Object.keys(a);
    if (keys.length !== Object.keys(b).length) return false;
    return keys.every((key) => Object.prototype.hasOwnProperty.call(b, key) && sameValue(a[key], b[key]));
  }

  function withRecords(name, answer, value) {
    const path = answer.records.split("/").slice(1);
    const key = path.pop();
    const holder = (root) => path.reduce((object, member) => object[member], root);
    if (answer.base !== undefined) {
      const base = lists.get(answer.base);
      if (!base || base.records.length !== value.length) throw "The answer of " + name + " could not be read";
      const records = base.records.slice();
      for (const [index, record] of value.changed) records[index] = record;
      holder(value.frame)[key] = records;
      return value.frame;
    }
    // Records equal to the held list's stay the same objects, so that the
    // page holds one copy of each.
    const records = holder(value)[key];
    const held = lists.get(heldList);
    if (held) {
      const shared = Math.min(held.records.length, records.length);
      for (let i = 0; i < shared; ++i) {
        if (sameValue(held.records[i], records[i])) records[i] = held.records[i];
      }
    }
    // A copy of the list: the page may reorder its own.
    lists.set(answer.list, { records: records.slice(), uses: 0 });
    const previous = heldList;
    heldList = answer.list;
    dropUnused(previous);
    return value;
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
    // Decoded a piece at a time as it inflates and joined once: reading the
    // body whole first would hold its bytes twice more beside the text (as
    // they are gathered, then as one block) while the page reads a library.
    const inflated = (response) => {
      const reader = response.body.pipeThrough(new DecompressionStream("gzip")).getReader();
      const decoder = new TextDecoder();
      const pieces = [];
      const pump = () =>
        reader.read().then(({ done, value }) => {
          pieces.push(done ? decoder.decode() : decoder.decode(value, { stream: true }));
          return done ? pieces.join("") : pump();
        });
      return pump();
    };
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
