// Start-up trace of the pages for bench/startup, injected at document start:
// in the window through BREVALO_STARTUP_TRACE, in Chromium as an init script.
// Times are milliseconds after the document's time origin (its navigation
// start); `origin` is that origin in milliseconds since the epoch.
//
//   paint   the first frame painted with the main page's toolbar in it (the
//           copy drawn at build time counts: it looks the same)
//   mounted the live page mounted over that copy (the root's "data-mounted")
//   call    the page's first bound call answered (its "brevalo:first-answer"
//           mark)
//   idle    the end of the last activity (a DOM change, a finished request,
//           the page's thread busy for over 50 ms) before QUIET_MS of none
//
// The report goes to the window's message handler "brevaloTrace" when there
// is one, and to window.__startupTrace.
(() => {
  "use strict";
  if (window.__startupTraceStarted) return;
  window.__startupTraceStarted = true;
  const QUIET_MS = 1000;
  const LIMIT_MS = 30000;
  const TOOLBAR = ".brevalo-home-toolbar";
  const now = () => performance.now();
  let last = 0;
  let toolbarAt = null;
  let paintAt = null;
  let mountedAt = null;
  const touch = (t = now()) => {
    if (t > last) last = t;
  };

  // A task queued from an animation frame runs after that frame's paint. A
  // timer, not a message: WebKit delivers a MessageChannel's messages through
  // another process, so they arrive behind whatever the page queued since.
  const afterPaint = (done) =>
    requestAnimationFrame(() => setTimeout(() => done(now()), 0));

  const seen = () => {
    if (toolbarAt !== null || !document.querySelector(TOOLBAR)) return;
    toolbarAt = now();
    afterPaint((t) => (paintAt = t));
  };
  new MutationObserver(() => {
    touch();
    seen();
    if (mountedAt === null && document.querySelector("#root[data-mounted]")) {
      mountedAt = now();
    }
  }).observe(document, {
    childList: true,
    subtree: true,
    attributes: true,
    characterData: true,
  });

  const resources = [];
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        touch(entry.responseEnd);
        resources.push([
          entry.name.replace(location.origin, "").replace(/\?.*/, ""),
          Math.round(entry.startTime),
          Math.round(entry.responseEnd),
        ]);
      }
    }).observe({ type: "resource", buffered: true });
  } catch {
    // No resource timing: requests count through the changes they make.
  }

  // The page's thread counts as busy when a 50 ms timer fires over 50 ms late.
  let due = now() + 50;
  const tick = () => {
    const t = now();
    if (t - due > 50) touch(t);
    due = t + 50;
    if (!window.__startupTrace) setTimeout(tick, 50);
  };
  setTimeout(tick, 50);

  const round = (t) => (t === null || t === undefined ? null : Math.round(t));
  const report = () => {
    const nav = performance.getEntriesByType("navigation")[0];
    const answer = performance.getEntriesByName("brevalo:first-answer")[0];
    const trace = {
      origin: performance.timeOrigin,
      toolbar: round(toolbarAt),
      paint: round(paintAt),
      mounted: round(mountedAt),
      call: round(answer ? answer.startTime : null),
      idle: paintAt === null ? null : round(last),
      domContentLoaded: round(nav && nav.domContentLoadedEventEnd),
      load: round(nav && nav.loadEventEnd),
      resources,
    };
    window.__startupTrace = trace;
    const handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.brevaloTrace) {
      handlers.brevaloTrace.postMessage(JSON.stringify(trace));
    }
  };
  const poll = () => {
    const t = now();
    const answered = performance.getEntriesByName("brevalo:first-answer")[0];
    if (
      (paintAt !== null && answered && t - last >= QUIET_MS) ||
      t > LIMIT_MS
    ) {
      report();
    } else {
      setTimeout(poll, 100);
    }
  };
  setTimeout(poll, 100);
})();
