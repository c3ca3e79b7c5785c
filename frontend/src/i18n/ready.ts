let starting: Promise<void> = Promise.resolve();

/**
 * Settles once localisation has started and its first texts are in (at
 * once when it was never started). Code that runs beside the start, such as
 * the first load of the settings, waits for it before it looks texts up.
 */
export function localised(): Promise<void> {
  return starting;
}

/** Records the start of localisation; `start` never rejects. */
export function startLocalisation(start: Promise<void>): Promise<void> {
  starting = start;
  return start;
}
