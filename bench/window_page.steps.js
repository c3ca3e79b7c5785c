// Page steps of window_page.sh, run by the window's self-check one after
// another. Steps are separated by lines that read "// step"; "@ROWS@" is
// replaced by the number of files.
window.__bench = {
  async until(done, limit) {
    for (let waited = 0; !done() && waited < limit; waited += 50) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return done();
  },
  centre(element) {
    if (!element) return null;
    const box = element.getBoundingClientRect();
    return [
      Math.round(box.x + box.width / 2),
      Math.round(box.y + box.height / 2),
    ];
  },
  button(name) {
    return [...document.querySelectorAll("button")].find(
      (button) => button.textContent.trim() === name,
    );
  },
  // Two probes of the page's thread while they run: the gaps between
  // animation frames (a frame the page could not draw in time shows as a
  // gap), and how late a 10 ms timer fires (the longest stretch the thread
  // was busy or waiting for a core, as the Long Tasks API would count it).
  startProbes() {
    const probe = { gaps: [], lateness: [], running: true, lastFrame: 0 };
    const frame = (t) => {
      if (probe.lastFrame) probe.gaps.push([t, t - probe.lastFrame]);
      probe.lastFrame = t;
      if (probe.running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    let due = performance.now() + 10;
    const timer = () => {
      const now = performance.now();
      probe.lateness.push([now, now - due]);
      due = now + 10;
      if (probe.running) setTimeout(timer, 10);
    };
    setTimeout(timer, 10);
    this.probe = probe;
  },
  // What the probes saw before and after `split` (a time of
  // performance.now()): each gap or lateness counts where it ended.
  stopProbes(split) {
    const probe = this.probe;
    probe.running = false;
    const summary = (list) => {
      const values = list.map(([, v]) => v);
      return {
        count: values.length,
        longest: Math.round(Math.max(0, ...values)),
        over50: values.filter((v) => v > 50).length,
        over100: values.filter((v) => v > 100).length,
        // When each of those over 100 ms ended, in ms after `split`.
        at: list
          .filter(([, v]) => v > 100)
          .map(([t, v]) => `${Math.round(t - split)}:${Math.round(v)}`),
      };
    };
    const part = (list, after) => list.filter(([t]) => t >= split === after);
    return {
      start: {
        frames: summary(part(probe.gaps, false)),
        timer: summary(part(probe.lateness, false)),
      },
      run: {
        frames: summary(part(probe.gaps, true)),
        timer: summary(part(probe.lateness, true)),
      },
    };
  },
};
const bench = window.__bench;
const listed = await bench.until(
  () => document.body.textContent.includes("Total @ROWS@ files"),
  300000,
);
// Let the first page of thumbnails settle before measuring.
await new Promise((resolve) => setTimeout(resolve, 2000));
bench.startProbes();
return {
  listed,
  optimise: bench.centre(bench.button("Optimization")),
  visibility: document.visibilityState,
  focus: document.hasFocus(),
};
// step
// From the click on "Optimization" until the run is over: the run's count
// line shows while it lasts. "start" is the click and the hand-over, "run"
// the time the completions arrive.
const bench = window.__bench;
const running = () => document.querySelector(".brevalo-run-count") !== null;
const started = await bench.until(running, 60000);
const t0 = performance.now();
const ended = started && (await bench.until(() => !running(), 900000));
const seconds = (performance.now() - t0) / 1000;
return {
  started,
  ended,
  seconds: Math.round(seconds * 10) / 10,
  ...bench.stopProbes(t0),
};
