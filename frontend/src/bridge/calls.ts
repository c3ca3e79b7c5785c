/**
 * How the pages' calls travel, the same over both transports: the calls a
 * task makes go out together at the start of the next task, at most
 * BATCH_LIMIT to a batch (what the shells' bridge takes in one message).
 * Each transport says how one batch is sent.
 */

/** The most calls one batch may hold; the shells refuse more. */
export const BATCH_LIMIT = 10_000;

export type QueuedCall = {
  name: string;
  args: unknown[];
  resolve: (value: unknown) => void;
  reject: (error: string) => void;
};

/**
 * Settles in a task of its own after the current one. A message channel
 * rather than a timer: timers of a hidden tab wait up to a second.
 */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof MessageChannel === "undefined") {
      setTimeout(resolve, 0);
      return;
    }
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export class CallQueue {
  private queued: QueuedCall[] = [];

  /**
   * `send` takes one batch (one call or more) and settles each of its
   * calls; `ready` is waited for before a batch goes.
   */
  constructor(
    private readonly send: (calls: QueuedCall[]) => void,
    private readonly ready: () => Promise<void> = async () => {},
  ) {}

  /** Resolves with the result (null for none); rejects with a text. */
  call(name: string, args: unknown[]): Promise<unknown> {
    return new Promise((resolve, reject) => {
      this.queued.push({ name, args, resolve, reject });
      if (this.queued.length === 1) void this.flush();
    });
  }

  private async flush(): Promise<void> {
    await this.ready();
    await nextTask();
    const calls = this.queued;
    this.queued = [];
    for (let start = 0; start < calls.length; start += BATCH_LIMIT) {
      this.send(calls.slice(start, start + BATCH_LIMIT));
    }
  }
}
