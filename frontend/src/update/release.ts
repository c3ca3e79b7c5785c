/** One entry of a release's change list, in the reader's language. */
export type ReleaseNote = { type: string; text: string };

/** A newer release, as the update dialog shows it. */
export type Release = { version: string; link: string; notes: ReleaseNote[] };

/** How many change entries the dialog shows. */
export const MAX_NOTES = 5;

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** A description's text in the language, or in English when it has none there. */
export function describe(description: unknown, language: string): string {
  if (!description || typeof description !== "object") return "";
  const byLanguage = description as Record<string, unknown>;
  return text(byLanguage[language]) || text(byLanguage.en);
}

/** Reads the update service's answer into what the dialog shows. */
export function readRelease(
  answer: { version: string; link?: unknown; changes?: unknown },
  language: string,
): Release {
  const changes = Array.isArray(answer.changes)
    ? answer.changes.slice(0, MAX_NOTES)
    : [];
  return {
    version: answer.version,
    link: text(answer.link),
    notes: changes.map((change: unknown) => {
      const entry =
        change && typeof change === "object"
          ? (change as Record<string, unknown>)
          : {};
      return {
        type: text(entry.type),
        text: describe(entry.description, language),
      };
    }),
  };
}
