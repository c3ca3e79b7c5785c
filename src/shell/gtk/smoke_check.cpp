#include "shell/gtk/smoke_check.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/bridge/outcome.h"

namespace brevalo::shell::gtk {

namespace {

// The body of an async function run in the page.
constexpr const char* kCheck = R"js(
const result = {};
const runtime = window.__brevalo;
result.runtime = typeof runtime;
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
  result.call = await runtime.call(CALL_NAME, []);
} catch (error) {
  result.callError = String(error);
}
try {
  await runtime.call("no.Such.Operation", []);
} catch (error) {
  result.refused = String(error);
}
if (FILE_PATH) {
  const url = FILE_PATH.split("/").map(encodeURIComponent).join("/") + "?t=1";
  const response = await fetch(url);
  result.file = { status: response.status, text: await response.text() };
}
result.maximised = await runtime.isMaximised();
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
// takes a while on a busy machine: wait for them (at most 20 s), then let the
// page settle before the screenshot.
const count = () => (document.body ? document.body.querySelectorAll("*").length : 0);
for (let waited = 0; count() <= 20 && waited < 20000; waited += 100) {
  await new Promise((resolve) => setTimeout(resolve, 100));
}
result.rootElements = count();
await new Promise((resolve) => setTimeout(resolve, 1500));
return result;
)js";

std::string Replace(std::string text, std::string_view from,
                    std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

void RunSmokeCheck(WebView& view) {
  const char* call = std::getenv("BREVALO_SMOKE_CALL");
  const char* file = std::getenv("BREVALO_SMOKE_FILE");
  std::string body =
      Replace(kCheck, "CALL_NAME",
              bridge::DumpJson(call != nullptr ? call : "main.App.GOOS"));
  body =
      Replace(body, "FILE_PATH", bridge::DumpJson(file != nullptr ? file : ""));
  const char* launches = std::getenv("BREVALO_SMOKE_LAUNCHES");
  body = Replace(body, "LAUNCH_BATCHES",
                 std::to_string(launches != nullptr ? std::atoi(launches) : 0));
  // The row names of the last launch's files, as "a,b".
  const char* last = std::getenv("BREVALO_SMOKE_LAST_LAUNCH");
  body =
      Replace(body, "LAST_LAUNCH",
              bridge::DumpJson(last != nullptr ? last : "") + ".split(\",\")");
  view.EvaluateAsync(body, [](std::string result) {
    // The web view hands objects over with their members in no fixed order:
    // print them sorted by name so the checks can match the text.
    nlohmann::json parsed = nlohmann::json::parse(result, nullptr, false);
    if (!parsed.is_discarded()) result = parsed.dump();
    fmt::print(stdout, "BREVALO_SMOKE_RESULT {}\n", result);
    std::fflush(stdout);
  });
}

}  // namespace brevalo::shell::gtk
