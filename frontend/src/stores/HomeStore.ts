import { makeAutoObservable } from "mobx";
import { EventsOn } from "../bridge";
import type { RootStore } from "./RootStore";

export type FileStatus = "pending" | "done" | "error";

/** One row of the home view's file list. */
export type FileRow = {
  id: string;
  key: string;
  path: string;
  ext: string;
  preview: string;
  random?: number;
  status: FileStatus;
  reason?: string;
  size?: number;
  compressed?: number;
  targetPath?: string;
  ratio?: string;
  crandom?: number;
};

/** Payload of "conversion:complete". */
export type CompletePayload = {
  id: string;
  path: string;
  size: number;
  beforeSize: number;
};

/** The saving as text: 100 - compressed / size * 100, two decimals and "%". */
export function savingRatio(size: number, compressed: number): string {
  return `${(100 - (compressed / size) * 100).toFixed(2)}%`;
}

/**
 * The home view's file list. Created once per document with the root store;
 * it subscribes to the conversion events right then, so the subscriptions
 * exist exactly once per document.
 */
export class HomeStore {
  currAcceptedFiles: FileRow[] = [];
  /** Time of the last forced redraw, in milliseconds. */
  redrawStamp = Date.now();

  readonly rootStore: RootStore;

  constructor(rootStore: RootStore) {
    this.rootStore = rootStore;
    makeAutoObservable(this, { rootStore: false });
    EventsOn(
      "conversion:complete",
      (data: CompletePayload) => this.complete(data),
      -1,
    );
    EventsOn(
      "conversion:stat",
      (data: unknown) => console.log("conversion:stat", data),
      -1,
    );
    EventsOn("notify", (data: unknown) => console.log("notify", data), -1);
  }

  /** Replaces the list and forces a redraw. */
  setCurrAcceptedFiles(files: FileRow[]): void {
    this.currAcceptedFiles = files;
    this.redrawStamp = Date.now();
  }

  /** Marks the row of a finished file done; an unknown id is ignored. */
  complete(data: CompletePayload): void {
    const index = this.currAcceptedFiles.findIndex((row) => row.id === data.id);
    if (index < 0) return;
    const row = this.currAcceptedFiles[index];
    const updated: FileRow = {
      ...row,
      status: "done",
      size: data.beforeSize,
      compressed: data.size,
      targetPath: data.path,
      ratio: savingRatio(data.beforeSize, data.size),
      key: crypto.randomUUID(),
    };
    const files = this.currAcceptedFiles.slice();
    files[index] = updated;
    this.setCurrAcceptedFiles(files);
  }
}
