/**
 * The home store's per-frame event queue: conversion events and hand-over
 * outcomes are queued as they arrive and applied together once per
 * animation frame, with one copy of the list per frame. Queueing is no MobX
 * action, so the thousands of events of a run cost no reactions.
 */
import type { ConversionComplete } from "../bridge";
import { savingRatio, type FileRow } from "./homeRows";

/** One change to a row. */
export type Update =
  | { kind: "done"; data: ConversionComplete }
  | { kind: "failed"; id: string; reason: string; code: string }
  | { kind: "handed"; id: string; change: Partial<FileRow> };

/** Runs fn at the next frame, or soon when frames are not drawn (hidden). */
export function nextFrame(fn: () => void): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    fn();
  };
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(once);
  setTimeout(once, 100);
}

/** Updates waiting for the next frame, when `flush` takes them. */
export class FrameQueue {
  private queued: Update[] = [];
  private scheduled = false;
  private readonly flush: () => void;

  constructor(flush: () => void) {
    this.flush = flush;
  }

  push(update: Update): void {
    this.queued.push(update);
    if (this.scheduled) return;
    this.scheduled = true;
    nextFrame(() => this.flush());
  }

  /** Every queued update, oldest first; the queue is empty after. */
  take(): Update[] {
    this.scheduled = false;
    const updates = this.queued;
    this.queued = [];
    return updates;
  }

  clear(): void {
    this.queued = [];
  }
}

/** Whether every field of change already has its value in row. */
function holds(row: FileRow, change: Partial<FileRow>): boolean {
  return (Object.keys(change) as (keyof FileRow)[]).every(
    (key) => row[key] === change[key],
  );
}

/** The row after an update; the same object when nothing changes. */
export function applyUpdate(row: FileRow, update: Update): FileRow {
  if (update.kind === "handed") {
    return holds(row, update.change) ? row : { ...row, ...update.change };
  }
  if (update.kind === "failed") {
    return {
      ...row,
      status: "error",
      reason: update.reason,
      code: update.code,
    };
  }
  const { data } = update;
  return {
    ...row,
    status: "done",
    reason: undefined,
    code: undefined,
    size: data.beforeSize,
    compressed: data.size,
    targetPath: data.path,
    ratio: savingRatio(data.beforeSize, data.size),
    overBudget:
      data.overBudget === true
        ? { size: data.overBudgetSize ?? data.size, budget: data.budget ?? 0 }
        : undefined,
    metadataNotKept:
      typeof data.metadataNotKept === "string" && data.metadataNotKept !== ""
        ? data.metadataNotKept
        : undefined,
    look:
      typeof data.format === "string" && typeof data.quality === "number"
        ? {
            format: data.format,
            quality: data.quality,
            score: data.score,
            target: data.target,
            best: data.best === true,
          }
        : undefined,
    firstFrameOnly: data.firstFrameOnly === true ? true : undefined,
    key: crypto.randomUUID(),
  };
}

/** The row as a new run starts it; the same object when it is so already. */
export function pendingAgain(row: FileRow): FileRow {
  const fresh: Partial<FileRow> = {
    status: "pending",
    reason: undefined,
    code: undefined,
    size: undefined,
    compressed: undefined,
    targetPath: undefined,
    ratio: undefined,
    overBudget: undefined,
    metadataNotKept: undefined,
    look: undefined,
    firstFrameOnly: undefined,
  };
  return holds(row, fresh) ? row : { ...row, ...fresh };
}
