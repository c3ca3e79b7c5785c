// Starts brevalo-serve for a benchmark: port 0, HOME (and the configuration
// folder) in `home`, no update service. Resolves with the child process and
// the address it prints ("http://127.0.0.1:PORT/?token=…"). Its log goes to
// `stderr` (a file descriptor) when given, else to this process's stderr.
import { spawn } from "node:child_process";
import path from "node:path";

export function startServe(binary, home, stderr = "inherit") {
  const child = spawn(binary, ["--port", "0"], {
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, "config"),
      BREVALO_UPDATE_URL: "http://127.0.0.1:9",
    },
    stdio: ["ignore", "pipe", stderr],
  });
  const url = new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const m = out.match(/serving at (http:\S+)/);
      if (m) resolve(m[1]);
    });
    child.on("exit", () => reject(new Error(`brevalo-serve ended:\n${out}`)));
  });
  return { child, url };
}
