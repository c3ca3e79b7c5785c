import { useEffect, type RefObject } from "react";
import { FileManager } from "../bridge";
import { desktopRuntime } from "../bridge/desktop";
import i18n from "../i18n";
import { notifyError, notifySuccess } from "../notify/notify";
import type { HomeStore } from "./HomeStore";
import { addBrowserFiles } from "./uploads";

const EXTENSION: Record<string, string> = {
  "image/png": "png",
  "image/jpeg": "jpg",
  "image/webp": "webp",
  "image/gif": "gif",
  "image/avif": "avif",
  "image/tiff": "tiff",
};

/** Clipboard images as files named after the time they were pasted. */
function pastedFiles(blobs: readonly Blob[]): File[] {
  const stamp = new Date().toISOString().replace(/\D/g, "").slice(0, 14);
  return blobs
    .filter((blob) => EXTENSION[blob.type])
    .map(
      (blob, i) =>
        new File(
          [blob],
          `pasted-${stamp}${i ? `-${i + 1}` : ""}.${EXTENSION[blob.type]}`,
          { type: blob.type },
        ),
    );
}

/**
 * The toolbar's paste: in the window the shell reads the desktop's
 * clipboard and the backend keeps the image as a file; in a browser the
 * page reads it and uploads it.
 */
export async function pasteImage(store: HomeStore): Promise<void> {
  try {
    if (desktopRuntime()) {
      const path = await FileManager.PasteImage();
      await store.addDropped([path]);
      return;
    }
    const blobs: Blob[] = [];
    for (const item of await navigator.clipboard.read()) {
      const type = item.types.find((t) => EXTENSION[t]);
      if (type) blobs.push(await item.getType(type));
    }
    if (blobs.length === 0) throw new Error("the clipboard holds no image");
    await addBrowserFiles(store, pastedFiles(blobs));
  } catch (err) {
    notifyError(
      i18n.t("pasteFailed", {
        cause: err instanceof Error ? err.message : String(err),
      }),
    );
  }
}

/**
 * Puts a done row's output back on the desktop's clipboard (the window; a
 * browser takes its results as downloads).
 */
export async function copyResult(path: string): Promise<void> {
  try {
    await FileManager.CopyResult(path);
    notifySuccess(i18n.t("resultCopied"));
  } catch (err) {
    notifyError(String(err instanceof Error ? err.message : err));
  }
}

function editable(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLElement &&
    (target.isContentEditable ||
      ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName))
  );
}

/**
 * Ctrl+V on the main page while it shows, outside text fields: the window
 * reads the desktop's clipboard through the shell; a browser hands the page
 * the pasted images in its paste event.
 */
export function usePasteKeys(
  store: HomeStore,
  view: RefObject<HTMLElement | null>,
): void {
  useEffect(() => {
    const shown = () => (view.current?.offsetParent ?? null) !== null;
    const onKey = (e: KeyboardEvent) => {
      if (!desktopRuntime() || !shown() || editable(e.target)) return;
      if (e.key.toLowerCase() !== "v" || !(e.ctrlKey || e.metaKey)) return;
      if (e.altKey || e.shiftKey) return;
      e.preventDefault();
      void pasteImage(store);
    };
    const onPaste = (e: ClipboardEvent) => {
      if (desktopRuntime() || !shown() || editable(e.target)) return;
      const files = pastedFiles(Array.from(e.clipboardData?.files ?? []));
      if (files.length === 0) return;
      e.preventDefault();
      void addBrowserFiles(store, files);
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("paste", onPaste);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("paste", onPaste);
    };
  }, [store, view]);
}
