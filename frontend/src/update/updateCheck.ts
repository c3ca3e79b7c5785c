import { makeAutoObservable } from "mobx";
import { Config } from "../bridge";
import i18n from "../i18n";
import { readStoredLanguage } from "../i18n/languages";
import { notifySuccess } from "../notify/notify";
import { readRelease, type Release } from "./release";
import { compareVersions } from "./version";

/** The release shown by the update dialog; null while it is closed. */
class UpdateStore {
  release: Release | null = null;

  constructor() {
    makeAutoObservable(this);
  }

  open(release: Release): void {
    this.release = release;
  }

  close(): void {
    this.release = null;
  }
}

export const updateStore = new UpdateStore();

export type UpdateOutcome = "newer" | "current" | "failed";

/**
 * The sidebar's version check. Asks the update service (through the backend)
 * for the newest version and compares it with the running one: a newer one
 * opens the update dialog with its changes in the stored language, otherwise
 * the up-to-date notification shows. A failed check (no answer, not JSON, a
 * missing or malformed version) is logged and shows nothing.
 */
export async function checkForUpdate(): Promise<UpdateOutcome> {
  try {
    const answer = JSON.parse(await Config.CheckVersion());
    const running = await Config.GetVersion();
    if (compareVersions(answer?.version, running) === 1) {
      updateStore.open(readRelease(answer, readStoredLanguage()));
      return "newer";
    }
    notifySuccess(i18n.t("updateTip"));
    return "current";
  } catch (err) {
    console.error("version check failed:", err);
    return "failed";
  }
}
