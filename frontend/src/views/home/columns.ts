import { useTranslation } from "react-i18next";
import type { ColumnKey } from "../../stores/HomeStore";
import type { FileStatus } from "../../stores/homeRows";

/** Status names as shown, never translated. */
export const STATUS_TEXT: Record<FileStatus, string> = {
  done: "Done",
  pending: "Pending",
  error: "Error",
};

/** Locale key of each column's heading; "id" is shown as written. */
const HEADING_KEYS: Record<ColumnKey, string | null> = {
  id: null,
  path: "image",
  ext: "ext",
  size: "size",
  compressed: "compressed",
  ratio: "ratio",
  status: "status",
  actions: "actions",
};

/** The heading of a column in the current language. */
export function useColumnHeading(): (key: ColumnKey) => string {
  const { t } = useTranslation();
  return (key) => {
    const locale = HEADING_KEYS[key];
    return locale ? t(locale) : "ID";
  };
}
