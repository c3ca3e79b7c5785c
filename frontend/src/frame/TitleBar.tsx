import { ActionIcon, Group } from "@mantine/core";
import { IconMinus, IconSquare, IconX } from "@tabler/icons-react";
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { App, Quit, WindowMinimise } from "../bridge";
import { maximiseAction } from "./windowActions";
import {
  DEFAULT_LAYOUT,
  parseButtonLayout,
  type WindowButton,
} from "./windowControls";

/** The invisible 24 px strip along the top edge: moves the window, double click maximises. */
export function TitleDrag() {
  return (
    <div
      className="brevalo-title-drag"
      data-testid="title-drag"
      onDoubleClick={() => void maximiseAction()}
    />
  );
}

type Controls = { os: string; layout: string };

/** The platform and button layout; a failure leaves GNOME's default. */
function windowControls(): Promise<Controls> {
  return App.WindowControls().catch((error) => {
    console.error("cannot read the window's button layout:", error);
    return { os: "linux", layout: DEFAULT_LAYOUT };
  });
}

const ACTIONS: Record<WindowButton, () => void> = {
  close: () => Quit(),
  minimize: () => WindowMinimise(),
  maximize: () => void maximiseAction(),
};

const LABEL_KEYS: Record<WindowButton, string> = {
  close: "close",
  minimize: "minimise",
  maximize: "maximise",
};

/** macOS: the three coloured dots at the top left, close first. */
const DOT_GLYPHS: Record<WindowButton, { d: string; fill?: boolean }> = {
  close: { d: "M3.8 3.8l4.4 4.4M8.2 3.8l-4.4 4.4" },
  minimize: { d: "M3.2 6h5.6" },
  maximize: { d: "M3.4 3.4h3.6L3.4 7z M8.6 8.6H5L8.6 5z", fill: true },
};

function Dots() {
  const { t } = useTranslation();
  return (
    <div className="brevalo-lights" data-testid="title-bar">
      {(["close", "minimize", "maximize"] as const).map((kind) => (
        <button
          key={kind}
          type="button"
          className={`brevalo-light brevalo-light-${kind}`}
          aria-label={t(LABEL_KEYS[kind])}
          onClick={ACTIONS[kind]}
        >
          <svg viewBox="0 0 12 12" aria-hidden="true">
            <path
              className={DOT_GLYPHS[kind].fill ? "fill" : undefined}
              d={DOT_GLYPHS[kind].d}
            />
          </svg>
        </button>
      ))}
    </div>
  );
}

const ICONS: Record<WindowButton, ReactNode> = {
  close: <IconX size={14} stroke={2.2} aria-hidden />,
  minimize: <IconMinus size={14} stroke={2.2} aria-hidden />,
  maximize: <IconSquare size={12} stroke={2.2} aria-hidden />,
};

const CLEARANCE = "--brevalo-buttons-clearance";
// Kept for the next start, whose document applies it before the first paint
// (index.html): the view is then drawn where it stays.
const CLEARANCE_KEY = "brevalo-buttons-clearance";

/** Linux: round buttons with symbolic icons, on the sides the desktop says. */
function DesktopButtons({ layout }: { layout: string }) {
  const { t } = useTranslation();
  const { left, right } = parseButtonLayout(layout);
  // Buttons on the right sit where the home view's toolbar begins: the
  // view moves down by this much while they are there.
  const onRight = right.length > 0;
  useEffect(() => {
    const root = document.documentElement.style;
    if (onRight) root.setProperty(CLEARANCE, "16px");
    else root.removeProperty(CLEARANCE);
    try {
      localStorage.setItem(CLEARANCE_KEY, onRight ? "16px" : "0px");
    } catch {
      // Without storage the next start moves the view once, as the first did.
    }
    return () => {
      root.removeProperty(CLEARANCE);
    };
  }, [onRight]);
  const side = (buttons: WindowButton[], where: "left" | "right") =>
    buttons.length > 0 && (
      <Group
        gap={6}
        wrap="nowrap"
        className={`brevalo-window-buttons brevalo-window-buttons-${where}`}
        data-testid={`window-buttons-${where}`}
      >
        {buttons.map((kind) => (
          <ActionIcon
            key={kind}
            variant="default"
            radius="xl"
            size={24}
            className={`brevalo-window-button brevalo-window-button-${kind}`}
            aria-label={t(LABEL_KEYS[kind])}
            onClick={ACTIONS[kind]}
          >
            {ICONS[kind]}
          </ActionIcon>
        ))}
      </Group>
    );
  return (
    <div data-testid="title-bar">
      {side(left, "left")}
      {side(right, "right")}
    </div>
  );
}

/**
 * The window's buttons, drawn by the page since the window has no frame: the
 * macOS dots on macOS, elsewhere the desktop's own kind of buttons in the
 * desktop's order. Nothing is drawn until the platform is known.
 */
export function TitleBar() {
  const [known, setKnown] = useState<Controls | null>(null);
  useEffect(() => {
    let live = true;
    void windowControls().then((c) => live && setKnown(c));
    return () => {
      live = false;
    };
  }, []);
  if (!known) return null;
  if (known.os === "darwin") return <Dots />;
  return <DesktopButtons layout={known.layout || DEFAULT_LAYOUT} />;
}
