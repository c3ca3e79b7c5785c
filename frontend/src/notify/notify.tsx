import { notifications } from "@mantine/notifications";
import { IconAlertTriangle, IconCheck, IconX } from "@tabler/icons-react";
import type { CSSProperties, ReactNode } from "react";
import i18n from "../i18n";
import { THEME_KEY, readStorage } from "../storage";
import { SYSTEM_SANS } from "../theme/mantineTheme";

/** How long a notification stays, in milliseconds. */
const DURATION = 3000;

/**
 * Where a notification stands among those shown at once: a run's summary
 * before everything else (hints that came with it, the start notice), so that
 * it is the first a person reads and never waits in the queue behind them.
 */
const SUMMARY_PRIORITY = 1;
/** There is one run summary at a time: the latest run's. */
const SUMMARY_ID = "brevalo-run-summary";

type Look = { style: CSSProperties; text: string };

/**
 * The look is fixed when a notification is shown, from the theme stored at
 * that moment, so a theme switch only affects later notifications. In the
 * dark theme the notification sits on the dark content background and its
 * text takes the (light) page background colour.
 */
function currentLook(): Look {
  const dark = readStorage(THEME_KEY) === "dark";
  const text = dark
    ? "var(--brevalo-page-bg-light)"
    : "var(--brevalo-text-light)";
  return {
    text,
    style: {
      borderRadius: 10,
      fontFamily: SYSTEM_SANS,
      fontSize: 14,
      background: dark
        ? "var(--brevalo-content-bg-dark)"
        : "var(--brevalo-page-bg-light)",
      color: text,
      border: dark ? "1px solid #3a3b40" : "1px solid #e3e5e8",
      boxShadow: "0 8px 24px rgba(0, 0, 0, 0.18)",
    },
  };
}

type Kind = "success" | "warning" | "error";

const KINDS: Record<Kind, { color: string; icon: ReactNode }> = {
  success: { color: "teal", icon: <IconCheck size={16} /> },
  warning: { color: "yellow", icon: <IconAlertTriangle size={16} /> },
  error: { color: "red", icon: <IconX size={16} /> },
};

type Options = {
  /** Milliseconds, or false: it stays until its close button is pressed. */
  duration?: number | false;
  priority?: number;
  id?: string;
};

function show(
  message: ReactNode,
  kind: Kind,
  { duration = DURATION, priority, id }: Options = {},
): void {
  const look = currentLook();
  notifications.show({
    id,
    message,
    autoClose: duration,
    priority,
    withBorder: false,
    color: KINDS[kind].color,
    icon: KINDS[kind].icon,
    className: `brevalo-notification brevalo-notification-${kind}`,
    style: look.style,
    closeButtonProps: { "aria-label": i18n.t("close") },
    styles: {
      description: { color: look.text, fontSize: 14, fontFamily: SYSTEM_SANS },
      closeButton: { color: look.text },
    },
  });
}

export function notifySuccess(message: string): void {
  show(message, "success");
}

export function notifyError(message: string): void {
  show(message, "error");
}

/**
 * The summary of a run in which files failed ("warning": some, "error": all):
 * it stays until dismissed or the next run starts, and stands before any
 * hint of the same run.
 */
export function notifyRunSummary(
  message: string,
  kind: "warning" | "error",
): void {
  dismissRunSummary();
  show(message, kind, {
    duration: false,
    priority: SUMMARY_PRIORITY,
    id: SUMMARY_ID,
  });
}

/** Closes the last run's summary (a new run makes it stale). */
export function dismissRunSummary(): void {
  notifications.hide(SUMMARY_ID);
}

/** A notification that holds a control (a link): stays long enough to use it. */
export function notifyWithAction(message: ReactNode): void {
  show(message, "error", { duration: 10_000 });
}
