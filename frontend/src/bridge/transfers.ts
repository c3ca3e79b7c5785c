/**
 * Files between a browser and brevalo-serve. A browser gives the page a
 * file's content, never its path: a chosen or dropped file is uploaded
 * (POST /__upload, the body streamed from the File) and converted from
 * where the server staged it; outputs come back as downloads (GET
 * /__download, POST /__download/all for one zip). The access token travels
 * as the cookie the server set, and as a header while the address has it.
 */

function tokenHeaders(): Record<string, string> {
  const token =
    typeof location === "undefined"
      ? null
      : new URLSearchParams(location.search).get("token");
  return token ? { "X-Brevalo-Token": token } : {};
}

async function failure(response: Response): Promise<string> {
  try {
    const body = (await response.json()) as { error?: string };
    if (body.error) return body.error;
  } catch {
    // not JSON: the status says it
  }
  return `${response.status} ${response.statusText}`.trim();
}

/** Uploads one file; resolves to the path the server staged it at. */
export async function uploadFile(file: File): Promise<string> {
  let response: Response;
  try {
    response = await fetch("/__upload", {
      method: "POST",
      headers: {
        ...tokenHeaders(),
        "Content-Type": "application/octet-stream",
        "X-Brevalo-Name": encodeURIComponent(file.name),
      },
      body: file,
    });
  } catch (err) {
    throw new Error(String(err));
  }
  if (!response.ok) throw new Error(await failure(response));
  return ((await response.json()) as { path: string }).path;
}

/** The address that downloads one output of this server's runs. */
export function downloadUrl(path: string): string {
  return `/__download?path=${encodeURIComponent(path)}`;
}

/** Has the browser save `blob` as `name`. */
function save(blob: Blob, name: string) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/** Downloads the outputs at `paths` as one zip, "brevalo.zip". */
export async function downloadAll(paths: string[]): Promise<void> {
  const response = await fetch("/__download/all", {
    method: "POST",
    headers: { ...tokenHeaders(), "Content-Type": "application/json" },
    body: JSON.stringify({ paths }),
  });
  if (!response.ok) throw new Error(await failure(response));
  save(await response.blob(), "brevalo.zip");
}
