import { ActionIcon, Text, Tooltip, UnstyledButton } from "@mantine/core";
import {
  IconChartBar,
  IconCircleArrowLeft,
  IconCircleArrowRight,
  IconHelpCircle,
  IconHome,
  IconMoon,
  IconRefresh,
  IconSettings,
  IconSun,
  type Icon,
} from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { useTranslation } from "react-i18next";
import { Link, useLocation } from "react-router-dom";
import { BrowserOpenURL } from "../bridge";
import { SUPPORT_URL } from "../env";
import { useThemeStore } from "../stores/context";
import { checkForUpdate } from "../update/updateCheck";
import { NAV_ENTRIES, activeEntry, type PageKey } from "./navigation";
import { useOpenedOnce } from "./useOpenedOnce";

const ICONS: Record<PageKey, Icon> = {
  home: IconHome,
  analytics: IconChartBar,
  settings: IconSettings,
};

/** How long the pointer rests on a compact item before its tooltip shows, in ms. */
const TOOLTIP_DELAY = 150;

/** Widths of the two modes, in pixels. */
export const COMPACT_WIDTH = 83;
export const EXPANDED_WIDTH = 208;

type ItemProps = {
  icon: Icon;
  label: string;
  expanded: boolean;
  active?: boolean;
  to?: string;
  onClick?: () => void;
  testId: string;
};

/** One sidebar row: icon and label when expanded, icon with a tooltip to the right when compact. */
function SidebarItem({
  icon: ItemIcon,
  label,
  expanded,
  active,
  to,
  onClick,
  testId,
}: ItemProps) {
  const content: ReactNode = (
    <>
      <ItemIcon size={22} stroke={1.7} className="brevalo-nav-icon" />
      {expanded && <span className="brevalo-nav-label">{label}</span>}
    </>
  );
  // The tooltip follows the pointer itself and closes on a click: a web view
  // may keep an uncontrolled one open after the click redraws the item.
  // It points at the item from beside it, and is drawn from its first
  // showing on: the page starts without any.
  const target = useRef<HTMLElement | null>(null);
  const setTarget = useCallback((node: HTMLElement | null) => {
    target.current = node;
  }, []);
  const [hovered, setHovered] = useState(false);
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!hovered) return;
    const timer = window.setTimeout(() => setShown(true), TOOLTIP_DELAY);
    return () => window.clearTimeout(timer);
  }, [hovered]);
  const hide = () => {
    setHovered(false);
    setShown(false);
  };
  const common = {
    className: "brevalo-nav-item",
    "data-active": active || undefined,
    "data-testid": testId,
    "aria-label": label,
    "aria-current": active ? ("page" as const) : undefined,
    onMouseEnter: () => setHovered(true),
    onMouseLeave: hide,
    onClick: () => {
      hide();
      onClick?.();
    },
  };
  const opened = shown && !expanded;
  const drawn = useOpenedOnce(opened);
  const item = to ? (
    <UnstyledButton component={Link} to={to} ref={setTarget} {...common}>
      {content}
    </UnstyledButton>
  ) : (
    <UnstyledButton ref={setTarget} {...common}>
      {content}
    </UnstyledButton>
  );
  return (
    <>
      {item}
      {drawn && (
        <Tooltip
          target={target}
          label={label}
          position="right"
          withArrow
          offset={12}
          opened={opened}
        />
      )}
    </>
  );
}

type SidebarProps = {
  expanded: boolean;
  onExpand?: () => void;
  onCollapse?: () => void;
  /** Called after an entry was chosen (the drawer closes itself). */
  onNavigate?: () => void;
};

/** Logo, the three views, and the version, theme and support buttons. The whole bar moves the window. */
export const Sidebar = observer(function Sidebar({
  expanded,
  onExpand,
  onCollapse,
  onNavigate,
}: SidebarProps) {
  const { t } = useTranslation();
  const location = useLocation();
  const active = activeEntry(location.pathname, location.search);
  const themeStore = useThemeStore();
  const light = themeStore.theme === "light";

  return (
    <nav
      className="brevalo-sidebar"
      data-expanded={expanded || undefined}
      data-testid="sidebar"
      style={{ width: expanded ? EXPANDED_WIDTH : COMPACT_WIDTH }}
    >
      <div className="brevalo-sidebar-top">
        <img
          className="brevalo-logo"
          src="/favicon.ico"
          width={44}
          height={44}
          alt=""
          draggable={false}
        />
        {expanded && (
          <>
            <Text className="brevalo-brand" data-testid="brand">
              {t("title").toUpperCase()}
            </Text>
            <ActionIcon
              variant="subtle"
              color="gray"
              radius="xl"
              className="brevalo-collapse"
              aria-label="Collapse"
              data-testid="sidebar-collapse"
              onClick={onCollapse}
            >
              <IconCircleArrowLeft size={22} stroke={1.6} />
            </ActionIcon>
          </>
        )}
      </div>

      <div className="brevalo-nav">
        {NAV_ENTRIES.map((entry) => (
          <SidebarItem
            key={entry.key}
            icon={ICONS[entry.key]}
            label={t(entry.titleKey)}
            expanded={expanded}
            active={active === entry.key}
            to={entry.route}
            onClick={onNavigate}
            testId={`nav-${entry.key}`}
          />
        ))}
      </div>

      <div className="brevalo-sidebar-bottom">
        {!expanded && (
          <UnstyledButton
            className="brevalo-nav-item brevalo-expand"
            aria-label="Expand"
            data-testid="sidebar-expand"
            onClick={onExpand}
          >
            <IconCircleArrowRight
              size={22}
              stroke={1.6}
              className="brevalo-nav-icon"
            />
          </UnstyledButton>
        )}
        <SidebarItem
          icon={IconRefresh}
          label={t("checkVersion")}
          expanded={expanded}
          onClick={() => void checkForUpdate()}
          testId="check-version"
        />
        <SidebarItem
          icon={light ? IconSun : IconMoon}
          label={t(light ? "light" : "dark")}
          expanded={expanded}
          onClick={() => themeStore.toggle()}
          testId="theme-toggle"
        />
        <SidebarItem
          icon={IconHelpCircle}
          label={t("support")}
          expanded={expanded}
          onClick={() => BrowserOpenURL(SUPPORT_URL)}
          testId="support"
        />
      </div>
    </nav>
  );
});
