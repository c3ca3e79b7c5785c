import { notifications } from "@mantine/notifications";
import { IconAlertTriangle, IconCheck, IconX } from "@tabler/icons-react";
import type { CSSProperties, ReactNode } from "react";
import { THEME_KEY, readStorage } from "../storage";
import { SYSTEM_SANS } from "../theme/mantineTheme";

/** How long a notification stays, in milliseconds. */
const DURATION = 3000;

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

function show(message: ReactNode, kind: Kind, duration = DURATION): void {
  const look = currentLook();
  notifications.show({
    message,
    autoClose: duration,
    withBorder: false,
    color: KINDS[kind].color,
    icon: KINDS[kind].icon,
    className: `brevalo-notification brevalo-notification-${kind}`,
    style: look.style,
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

/** Some of a run's files failed. */
export function notifyWarning(message: string): void {
  show(message, "warning");
}

/** A notification that holds a control (a link): stays long enough to use it. */
export function notifyWithAction(message: ReactNode): void {
  show(message, "error", 10_000);
}
