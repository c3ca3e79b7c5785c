/*
 * Fills a page script's placeholders from environment variables, evaluates it in the web view and
 * prints the answer as one line for a test to read. If a steps file is named, its bodies run next,
 * each started from the callback of the one before, so no two overlap and the output keeps the
 * file's order. Nothing here blocks: after the first evaluation, control moves on only through
 * EvaluateAsync's callbacks. Those callbacks hold the view by reference, so it must outlive the
 * last of them.
 */
#include "shell/gtk/smoke_check.h"

#include <fmt/format.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/outcome.h"

namespace brevalo::shell::gtk {

namespace {

// The body of an async function run in the page.
constexpr const char* kCheck = R"js(
const result = {};
const runtime = window.__brevalo;
result.runtime = typeof runtime;
// Calls through the runtime as the pages' bridge makes them, with ids of
// their own beside the page's (the runtime hands every answer to both).
const waiting = new Map();
let next = 0;
runtime.connect({
  settle(id, ok, value) {
    const w = waiting.get(id);
    if (!w) return;
    waiting.delete(id);
    if (ok) w.resolve(value);
    else w.reject(value);
  },
});
const ask = (message) =>
  new Promise((resolve, reject) => {
    const id = `smoke-${++next}`;
    waiting.set(id, { resolve, reject });
    runtime.post(Object.assign({ id }, message));
  });
const call = (name) => ask({ kind: "call", name, args: [] });
// Calls made together go as one batch, each answered on its own.
const batch = (names) => {
  const calls = names.map((name) => ({ kind: "call", id: `smoke-${++next}`, name, args: [] }));
  const answers = calls.map((c) => new Promise((resolve, reject) =>
    waiting.set(c.id, { resolve, reject })));
  runtime.post({ kind: "batch", calls });
  return answers;
};
result.size = [window.innerWidth, window.innerHeight];
// Messages the runtime never sends: text that is not JSON, a call without an
// id, a call with null arguments. The shell drops or refuses them and keeps
// answering the calls below.
const channel = window.webkit.messageHandlers.brevalo;
channel.postMessage("not json");
channel.postMessage(JSON.stringify({ kind: "call", name: CALL_NAME, args: [] }));
channel.postMessage(
  JSON.stringify({ kind: "call", id: -1, name: CALL_NAME, args: null }),
);
try {
  result.call = await call(CALL_NAME);
} catch (error) {
  result.callError = String(error);
}
try {
  await call("no.Such.Operation");
} catch (error) {
  result.refused = String(error);
}
// Batches the runtime never sends (calls that are not a list, an entry that
// is not a call), then three calls as one batch, each answered on its own.
channel.postMessage(JSON.stringify({ kind: "batch", calls: "none" }));
channel.postMessage(JSON.stringify({ kind: "batch", calls: [{ id: -2, name: 5 }] }));
const [first, refused, third] = batch([CALL_NAME, "no.Such.Operation", CALL_NAME]);
result.batch = await Promise.all([
  first,
  refused.catch((error) => `refused: ${error}`),
  third,
]);
if (FILE_PATH) {
  const url = FILE_PATH.split("/").map(encodeURIComponent).join("/") + "?t=1";
  const response = await fetch(url);
  result.file = { status: response.status, text: await response.text() };
}
result.maximised = await ask({ kind: "query", op: "isMaximised" });
// Files handed over at launch reach the main page's drop handler, and the
// last launch's files replace the list: wait (at most 60 s) until the page
// lists LAUNCH_BATCHES launches' worth of rows, then report the rows' names.
if (LAUNCH_BATCHES > 0) {
  const names = () => [...document.querySelectorAll("tr[data-row-id] td:first-child")]
    .map((cell) => cell.textContent.trim());
  result.launched = await new Promise((resolve) => {
    const started = Date.now();
    const poll = () => {
      const shown = names();
      const last = shown.length > 0 && shown.every((name) => LAST_LAUNCH.includes(name));
      if (last || Date.now() - started > 60000) resolve(shown);
      else setTimeout(poll, 100);
    };
    poll();
  });
}
// The pages draw themselves after their scripts and locale files load, which
// takes a while on a busy machine (until then the root may show the main page
// drawn at build time, inert, without the "data-mounted" mark): wait for them
// (at most 20 s), then let the page settle before the screenshot.
const count = () => (document.body ? document.body.querySelectorAll("*").length : 0);
const mounted = () => document.querySelector("#root[data-mounted]") !== null;
for (let waited = 0; (!mounted() || count() <= 20) && waited < 20000; waited += 100) {
  await new Promise((resolve) => setTimeout(resolve, 100));
}
result.rootElements = count();
await new Promise((resolve) => setTimeout(resolve, 1500));
return result;
)js";

// Replaces each occurrence of `from`, going on behind the inserted text so that a replacement
// which contains `from` is not expanded again. `from` must not be empty: an empty text is found at
// every position and the loop would not end.
std::string Replace(std::string text, std::string_view from,
                    std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The web view hands objects over with their members in no fixed order:
// print them sorted by name so the checks can match the text.
std::string Sorted(std::string result) {
  // With exceptions turned off, text that is not JSON comes back as a discarded value, so an
  // "error: TEXT" answer is passed on unchanged. Otherwise the json type's objects, ordered by
  // key, do the sorting: {"b":1,"a":2} becomes {"a":2,"b":1}, on one line.
  nlohmann::json parsed = nlohmann::json::parse(result, nullptr, false);
  return parsed.is_discarded() ? result : parsed.dump();
}

constexpr std::string_view kStepMark = "// step";

// The steps of a steps file: the text between lines that read "// step".
std::vector<std::string> SplitSteps(std::string_view text) {
  // Starts with one open step, so text before the first mark is a step too.
  std::vector<std::string> steps(1);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline has no end position; the whole rest is then removed, which
    // ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The whole line must equal the mark. "// step 2", or a mark followed by a space, stays in the
    // body, where it is an ordinary script comment.
    if (line == kStepMark) {
      steps.emplace_back();
    } else {
      steps.back().append(line).push_back('\n');
    }
  }
  // Blank steps go before any numbering: a mark on the first line or two marks in a row add none.
  // The lines "// step", "A", "// step", "// step", "B" give two steps, A as 1 and B as 2.
  std::erase_if(steps, [](const std::string& step) {
    return step.find_first_not_of(" \t\n") == std::string::npos;
  });
  return steps;
}

// Evaluates one step and continues from its callback with the next index. Each callback holds a
// share of the list, which keeps it alive between steps and frees it after the last one.
void RunSteps(WebView& view, std::shared_ptr<std::vector<std::string>> steps,
              size_t next) {
  // Ends the chain, and also covers a file without steps, for which nothing is printed.
  if (next >= steps->size()) return;
  const std::string& body = (*steps)[next];
  view.EvaluateAsync(body, [&view, steps, next](std::string result) {
    fmt::print(stdout, "BREVALO_SMOKE_STEP {} {}\n", next + 1, Sorted(result));
    // Standard output to a pipe is buffered in blocks; without the flush a test waiting for this
    // line before it acts on the window could wait forever.
    std::fflush(stdout);
    // Goes on whatever the result was: a step that answers "error: TEXT" is printed like the
    // others and does not stop those after it.
    RunSteps(view, steps, next + 1);
  });
}

// Reads the steps file whole and starts the chain. A read failure is reported as step 0, a number
// no real step can have because they are printed from 1.
void StartSteps(WebView& view, const char* path) {
  gchar* text = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path, &text, &size, &error)) {
    fmt::print(stdout, "BREVALO_SMOKE_STEP 0 error: {}: {}\n", path,
               error->message);
    std::fflush(stdout);
    g_error_free(error);
    return;
  }
  // SplitSteps copies each line into strings of its own, so the file's buffer can be freed before
  // the first step runs. Freeing it earlier would leave the view over it dangling.
  auto steps = std::make_shared<std::vector<std::string>>(
      SplitSteps(std::string_view(text, size)));
  g_free(text);
  RunSteps(view, std::move(steps), 0);
}

}  // namespace

// Puts the script together by text replacement and starts it; returns before the page has
// answered. The placeholders stand bare in the script, so each replacement must be a complete
// script expression, with its own quotes where it is a string.
void RunSmokeCheck(WebView& view) {
  const char* call = std::getenv("BREVALO_SMOKE_CALL");
  const char* file = std::getenv("BREVALO_SMOKE_FILE");
  std::string body =
      Replace(kCheck, "CALL_NAME",
              bridge::DumpJson(call != nullptr ? call : "main.App.GOOS"));
  body =
      Replace(body, "FILE_PATH", bridge::DumpJson(file != nullptr ? file : ""));
  // atoi gives 0 for text that is not a number, and with 0 the script skips its wait for launched
  // files.
  const char* launches = std::getenv("BREVALO_SMOKE_LAUNCHES");
  body = Replace(body, "LAUNCH_BATCHES",
                 std::to_string(launches != nullptr ? std::atoi(launches) : 0));
  // The row names of the last launch's files, as "a,b".
  const char* last = std::getenv("BREVALO_SMOKE_LAST_LAUNCH");
  // "a,b" turns into the expression "a,b".split(","), the list of names a and b. The script's wait
  // ends once at least one row is shown and each shown name is in that list, or after its time
  // limit with whatever rows are there.
  body =
      Replace(body, "LAST_LAUNCH",
              bridge::DumpJson(last != nullptr ? last : "") + ".split(\",\")");
  // The steps start only from here, after the check's script has settled and its result line is
  // out, so they never compete with its calls in the page.
  view.EvaluateAsync(body, [&view](std::string result) {
    fmt::print(stdout, "BREVALO_SMOKE_RESULT {}\n", Sorted(result));
    std::fflush(stdout);
    const char* steps = std::getenv("BREVALO_SMOKE_STEPS");
    if (steps != nullptr && *steps != '\0') StartSteps(view, steps);
  });
}

}  // namespace brevalo::shell::gtk
