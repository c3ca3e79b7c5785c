// Page steps of main_page.sh, run by the window's self-check one after
// another. Each step waits in the page for what the previous click should
// have brought, then reports the rows and where the next control sits.
// Steps are separated by lines that read "// step".
window.__shots = {
  // Waits until `done()` holds (a check every 100 ms, at most `limit` ms).
  async until(done, limit) {
    for (let waited = 0; !done() && waited < limit; waited += 100) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return done();
  },
  rows() {
    return [...document.querySelectorAll("tbody tr[data-row-id]")].map((row) =>
      [...row.querySelectorAll("td")].map((cell) => cell.textContent.trim()),
    );
  },
  // The centre of a control in the view, in view pixels.
  centre(element) {
    if (!element) return null;
    const box = element.getBoundingClientRect();
    return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
  },
  button(name) {
    return [...document.querySelectorAll("button")].find(
      (button) => button.textContent.trim() === name,
    );
  },
  theme() {
    return document.documentElement.classList.contains("light") ? "light" : "dark";
  },
};
// The files from the command line become three rows, each with its
// thumbnail.
const shots = window.__shots;
const listed = await shots.until(() => shots.rows().length === 3, 60000);
const thumbnails = () =>
  [...document.querySelectorAll("tbody tr[data-row-id] img")].map(
    (img) => img.naturalWidth,
  );
await shots.until(() => thumbnails().every((width) => width > 0), 60000);
return {
  listed,
  thumbnails: thumbnails(),
  rows: shots.rows(),
  theme: shots.theme(),
  optimise: shots.centre(shots.button("Optimization")),
};
// step
// After the click on "Optimization": every row is done.
const shots = window.__shots;
const done = () =>
  shots.rows().length === 3 &&
  shots.rows().every((cells) => cells.includes("Done"));
const converted = await shots.until(done, 180000);
// The run's notifications cover the toolbar until they close by themselves.
const quiet = () => document.querySelector(".mantine-Notification-root") === null;
await shots.until(quiet, 30000);
// Let the thumbnails and the finished buttons settle before the screenshot.
await new Promise((resolve) => setTimeout(resolve, 1500));
shots.shownTheme = shots.theme();
return {
  converted,
  rows: shots.rows(),
  theme: shots.theme(),
  toggle: shots.centre(document.querySelector('[data-testid="theme-toggle"]')),
};
// step
// After the click on the sidebar's theme button: the other theme.
const shots = window.__shots;
const switched = await shots.until(() => shots.theme() !== shots.shownTheme, 30000);
await new Promise((resolve) => setTimeout(resolve, 1500));
return {
  switched,
  theme: shots.theme(),
  stored: window.localStorage.getItem("theme"),
  rows: shots.rows(),
};
