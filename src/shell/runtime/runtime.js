// Brevalo page runtime. The desktop shell injects it into the top frame at
// document start, before any page script, as window.__brevalo.
//
// Page to shell: JSON messages through window.webkit.messageHandlers.brevalo;
// the calls a task makes go together as one "batch" message.
// Shell to page: the shell evaluates window.__brevalo._settle(id, ok, value),
// _emit(name, data), _drop(x, y, paths), _launchFiles(paths) and
// _windowState(state).
//
// CSS markers read here (custom properties inherit, so a marked element's
// children carry the mark too; set another value on a child to opt out):
//   --brevalo-drag: drag           dragging the element moves the window
//   --brevalo-drop-target: drop    dropped files are delivered over it
(() => {
  "use strict";
  if (window.__brevalo) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.brevalo;
  if (!channel) return;

  const post = (message) => channel.postMessage(JSON.stringify(message));

  let nextId = 1;
  const pending = new Map();
  // Sends message with a new id (through `send`, post by default) and
  // settles when the shell answers that id.
  const request = (message, send = post) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      send(Object.assign({ id }, message));
    });

  // Calls made in one task go to the shell together, as {kind: "batch",
  // calls: [call, ...]} of at most MAX_BATCH calls each (a lone call as
  // itself): every message costs the page a round through the web view's
  // channel, and a page that hands thousands of files over at once would
  // otherwise spend hundreds of milliseconds posting them one by one.
  const MAX_BATCH = 1000;
  let queuedCalls = [];
  const flushCalls = () => {
    const calls = queuedCalls;
    queuedCalls = [];
    for (let start = 0; start < calls.length; start += MAX_BATCH) {
      const part = calls.slice(start, start + MAX_BATCH);
      post(part.length === 1 ? part[0] : { kind: "batch", calls: part });
    }
  };
  const queueCall = (call) => {
    queuedCalls.push(call);
    if (queuedCalls.length === 1) queueMicrotask(flushCalls);
  };

  const styleValue = (element, property) => {
    if (!(element instanceof Element)) return "";
    return getComputedStyle(element).getPropertyValue(property).trim();
  };

  // Event name -> array of { handler, left } (left < 0: no limit).
  const listeners = new Map();
  let dropHandler = null;
  let dropOnTargetsOnly = false;
  const launchQueue = [];  // lists of launch paths waiting for a handler
  const windowState = { resizable: false };

  const runtime = {
    call(name, args) {
      const call = {
        kind: "call",
        name: String(name),
        args: Array.isArray(args) ? args : [],
      };
      return request(call, queueCall);
    },
    on(name, handler, maxCount) {
      const limit = typeof maxCount === "number" && maxCount > 0 ? maxCount : -1;
      const entry = { handler, left: limit };
      const list = listeners.get(name) || [];
      list.push(entry);
      listeners.set(name, list);
      return () => {
        const current = listeners.get(name);
        if (!current) return;
        const index = current.indexOf(entry);
        if (index >= 0) current.splice(index, 1);
        if (current.length === 0) listeners.delete(name);
      };
    },
    onFileDrop(handler, useDropTarget) {
      dropHandler = typeof handler === "function" ? handler : null;
      dropOnTargetsOnly = !!useDropTarget;
      // Files the program was started with wait for the first handler.
      if (dropHandler) {
        const waiting = launchQueue.splice(0);
        for (const paths of waiting) dropHandler(0, 0, paths);
      }
    },
    quit: () => post({ kind: "window", op: "quit" }),
    minimise: () => post({ kind: "window", op: "minimise" }),
    maximise: () => post({ kind: "window", op: "maximise" }),
    toggleMaximise: () => post({ kind: "window", op: "toggleMaximise" }),
    fullscreen: () => post({ kind: "window", op: "fullscreen" }),
    unfullscreen: () => post({ kind: "window", op: "unfullscreen" }),
    isMaximised: () => request({ kind: "query", op: "isMaximised" }),
    isFullscreen: () => request({ kind: "query", op: "isFullscreen" }),
    openURL: (url) => post({ kind: "openURL", url: String(url) }),

    _settle(id, ok, value) {
      const waiting = pending.get(id);
      if (!waiting) return;
      pending.delete(id);
      if (ok) waiting.resolve(value);
      else waiting.reject(value);
    },
    _emit(name, data) {
      const list = listeners.get(name);
      if (!list) return;
      for (const entry of list.slice()) {
        if (entry.left > 0 && --entry.left === 0) {
          const index = list.indexOf(entry);
          if (index >= 0) list.splice(index, 1);
          if (list.length === 0) listeners.delete(name);
        }
        try {
          entry.handler(data);
        } catch (error) {
          console.error(error);
        }
      }
    },
    // Files handed to the program at launch (or by a later launch): a drop
    // anywhere, queued until a handler is registered.
    _launchFiles(paths) {
      if (!dropHandler) {
        launchQueue.push(paths);
        return;
      }
      dropHandler(0, 0, paths);
    },
    _drop(x, y, paths) {
      if (!dropHandler) return;
      if (dropOnTargetsOnly) {
        const target = document.elementFromPoint(x, y);
        if (styleValue(target, "--brevalo-drop-target") !== "drop") return;
      }
      dropHandler(x, y, paths);
    },
    _windowState(state) {
      windowState.resizable = !!(state && state.resizable);
      if (!windowState.resizable) setCursor("");
    },
  };
  Object.defineProperty(window, "__brevalo", { value: Object.freeze(runtime) });

  // Window moving: arm on a press inside a drag region, start on the first
  // movement with the button still down, so clicks and double clicks inside
  // the region reach the page as usual.
  const kEdge = 5;
  let dragArmed = false;
  let cursorStyle = null;

  const isTextControl = (element) =>
    element instanceof Element &&
    (element.closest("input, textarea, select, [contenteditable='true']") !== null);

  const edgeAt = (event) => {
    if (!windowState.resizable) return "";
    const w = window.innerWidth;
    const h = window.innerHeight;
    const x = event.clientX;
    const y = event.clientY;
    const vertical = y < kEdge ? "n" : y >= h - kEdge ? "s" : "";
    const horizontal = x < kEdge ? "w" : x >= w - kEdge ? "e" : "";
    return vertical + horizontal;
  };

  const kCursors = {
    n: "ns-resize", s: "ns-resize", e: "ew-resize", w: "ew-resize",
    ne: "nesw-resize", sw: "nesw-resize", nw: "nwse-resize", se: "nwse-resize",
  };

  function setCursor(edge) {
    const cursor = kCursors[edge] || "";
    if (!cursor) {
      if (cursorStyle) {
        cursorStyle.remove();
        cursorStyle = null;
      }
      return;
    }
    if (!cursorStyle) {
      cursorStyle = document.createElement("style");
      (document.head || document.documentElement).appendChild(cursorStyle);
    }
    cursorStyle.textContent = `*{cursor:${cursor}!important}`;
  }

  window.addEventListener(
    "mousedown",
    (event) => {
      dragArmed = false;
      if (event.button !== 0) return;
      const edge = edgeAt(event);
      if (edge) {
        event.preventDefault();
        post({ kind: "resize", edge });
        return;
      }
      if (event.detail > 1 || isTextControl(event.target)) return;
      dragArmed = styleValue(event.target, "--brevalo-drag") === "drag";
    },
    true,
  );
  window.addEventListener(
    "mousemove",
    (event) => {
      if (dragArmed && (event.buttons & 1)) {
        dragArmed = false;
        post({ kind: "drag" });
        return;
      }
      if (event.buttons === 0) setCursor(edgeAt(event));
    },
    true,
  );
  window.addEventListener("mouseup", () => (dragArmed = false), true);
  window.addEventListener("blur", () => (dragArmed = false));
})();
