// Brevalo page runtime. The desktop shell injects it into the top frame at
// document start, before any page script, as window.__brevalo.
//
// It only carries messages; what they mean (calls and their ids, batches,
// event subscriptions, the drop handler) is the pages' bridge module's
// (frontend/src/bridge/desktop.ts).
//   Page to shell: post(message) sends a message object as JSON through
//   window.webkit.messageHandlers.brevalo.
//   Shell to page: the shell evaluates window.__brevalo._settle(id, ok,
//   value), _emit(name, data), _drop(x, y, paths), _launchFiles(paths) and
//   _windowState(state). The first four go to every receiver given to
//   connect({settle, emit, drop, launchFiles}); those that come before the
//   first receiver wait for it. A drop says whether it fell on a drop
//   target.
//
// CSS markers read here (custom properties inherit, so a marked element's
// children carry the mark too; set another value on a child to opt out):
//   --brevalo-drag: drag           dragging the element moves the window
//   --brevalo-drop-target: drop    the element is a drop target
(() => {
  "use strict";
  if (window.__brevalo) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.brevalo;
  if (!channel) return;

  const post = (message) => channel.postMessage(JSON.stringify(message));

  const styleValue = (element, property) => {
    if (!(element instanceof Element)) return "";
    return getComputedStyle(element).getPropertyValue(property).trim();
  };

  const receivers = [];
  const waiting = [];  // [kind, args] that came before the first receiver
  const deliver = (kind, args) => {
    if (receivers.length === 0) {
      waiting.push([kind, args]);
      return;
    }
    for (const receiver of receivers.slice()) {
      try {
        if (typeof receiver[kind] === "function") receiver[kind](...args);
      } catch (error) {
        console.error(error);
      }
    }
  };
  const windowState = { resizable: false };

  const runtime = {
    post(message) {
      post(message);
    },
    connect(receiver) {
      receivers.push(receiver);
      if (receivers.length === 1) {
        for (const [kind, args] of waiting.splice(0)) deliver(kind, args);
      }
    },
    _settle: (id, ok, value) => deliver("settle", [id, ok, value]),
    _emit: (name, data) => deliver("emit", [name, data]),
    _launchFiles: (paths) => deliver("launchFiles", [paths]),
    _drop(x, y, paths) {
      const target = document.elementFromPoint(x, y);
      const onTarget = styleValue(target, "--brevalo-drop-target") === "drop";
      deliver("drop", [x, y, paths, onTarget]);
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
