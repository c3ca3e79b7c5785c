import { notifications } from "@mantine/notifications";
import { IconCheck, IconX } from "@tabler/icons-react";
import type { CSSProperties } from "react";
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

function show(message: string, kind: "success" | "error"): void {
  const look = currentLook();
  notifications.show({
    message,
    autoClose: DURATION,
    withBorder: false,
    color: kind === "success" ? "teal" : "red",
    icon: kind === "success" ? <IconCheck size={16} /> : <IconX size={16} />,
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
