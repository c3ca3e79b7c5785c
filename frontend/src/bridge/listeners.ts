/**
 * Event subscriptions of one document: each handler with its remaining
 * number of deliveries (negative: no limit).
 */
type Entry = { handler: (data: any) => void; left: number };

export class Listeners {
  private readonly byName = new Map<string, Entry[]>();

  /** Adds a handler; returns its unsubscribe function. */
  add(
    name: string,
    handler: (data: any) => void,
    maxCount: number,
  ): () => void {
    const entry: Entry = { handler, left: maxCount > 0 ? maxCount : -1 };
    const list = this.byName.get(name) ?? [];
    list.push(entry);
    this.byName.set(name, list);
    return () => this.remove(name, entry);
  }

  has(name: string): boolean {
    return this.byName.has(name);
  }

  /** Delivers data to every handler of name; a throwing handler is logged. */
  dispatch(name: string, data: unknown): void {
    const list = this.byName.get(name);
    if (!list) return;
    for (const entry of list.slice()) {
      if (entry.left > 0 && --entry.left === 0) this.remove(name, entry);
      try {
        entry.handler(data);
      } catch (error) {
        console.error(error);
      }
    }
  }

  private remove(name: string, entry: Entry): void {
    const list = this.byName.get(name);
    if (!list) return;
    const index = list.indexOf(entry);
    if (index >= 0) list.splice(index, 1);
    if (list.length === 0) this.byName.delete(name);
  }
}
