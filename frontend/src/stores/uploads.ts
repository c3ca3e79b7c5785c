import { uploadFile } from "../bridge/transfers";
import { ACCEPTED_TYPES } from "../formats/registry";
import i18n from "../i18n";
import { notifyError } from "../notify/notify";
import type { HomeStore } from "./HomeStore";
import { extensionOf, isTypeIn } from "./homeRows";

/** Uploads under way at once. */
const AT_ONCE = 3;

export type UploadOutcome = {
  /** Where the server staged each uploaded file, in the files' order. */
  paths: string[];
  failed: { name: string; cause: string }[];
};

/** Uploads `files`, a few at a time; a failed one does not stop the rest. */
export async function uploadAll(
  files: readonly File[],
  upload: (file: File) => Promise<string> = uploadFile,
): Promise<UploadOutcome> {
  const paths: (string | undefined)[] = new Array(files.length);
  const failed: UploadOutcome["failed"] = [];
  let next = 0;
  const worker = async () => {
    while (next < files.length) {
      const i = next++;
      try {
        paths[i] = await upload(files[i]);
      } catch (err) {
        failed.push({
          name: files[i].name,
          cause: err instanceof Error ? err.message : String(err),
        });
      }
    }
  };
  await Promise.all(
    Array.from({ length: Math.min(AT_ONCE, files.length) }, worker),
  );
  return { paths: paths.filter((p): p is string => p !== undefined), failed };
}

/**
 * The files of a drop: each dropped folder walked for the files below it
 * (the browser's file system entries), plain files as they are.
 */
export async function droppedFiles(transfer: DataTransfer): Promise<File[]> {
  const entries = Array.from(transfer.items ?? [])
    .filter((item) => item.kind === "file")
    .map((item) => item.webkitGetAsEntry?.() ?? null);
  if (entries.length === 0 || entries.some((e) => e === null)) {
    return Array.from(transfer.files);
  }
  const files: File[] = [];
  const walk = async (entry: FileSystemEntry): Promise<void> => {
    if (entry.isFile) {
      files.push(
        await new Promise<File>((resolve, reject) =>
          (entry as FileSystemFileEntry).file(resolve, reject),
        ),
      );
      return;
    }
    const reader = (entry as FileSystemDirectoryEntry).createReader();
    // A reader answers in parts until it answers with none.
    for (;;) {
      const part = await new Promise<FileSystemEntry[]>((resolve, reject) =>
        reader.readEntries(resolve, reject),
      );
      if (part.length === 0) break;
      for (const child of part) await walk(child);
    }
  };
  for (const entry of entries) await walk(entry!);
  return files;
}

/**
 * In a browser (brevalo-serve) chosen, dropped and pasted files are
 * uploaded, and the list takes the paths the server staged them at; files
 * that are no image the program takes in are left out.
 */
export async function addBrowserFiles(
  store: HomeStore,
  files: readonly File[],
): Promise<void> {
  const images = files.filter((f) =>
    isTypeIn(extensionOf(f.name), ACCEPTED_TYPES),
  );
  if (images.length === 0) return;
  const { paths, failed } = await uploadAll(images);
  for (const { name, cause } of failed) {
    notifyError(i18n.t("uploadFailed", { name, cause }));
  }
  if (paths.length > 0) await store.addDropped(paths);
}
