import {
  ActionIcon,
  Badge,
  Group,
  HoverCard,
  Image,
  Stack,
  Text,
  Tooltip,
} from "@mantine/core";
import {
  IconColumns2,
  IconCopy,
  IconDownload,
  IconFolderOpen,
  IconTrendingDown,
} from "@tabler/icons-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { desktopRuntime } from "../../bridge/desktop";
import { downloadUrl } from "../../bridge/transfers";
import { PluginSettingsLink } from "../../notify/engineNote";
import { useHomeStore } from "../../stores/context";
import { copyResult } from "../../stores/paste";
import {
  formatBytes,
  previewUrl,
  reasonKey,
  type FileRow,
} from "../../stores/homeRows";
import { STATUS_TEXT } from "./columns";

/** Width asked of the local file handler for a row's thumbnail. */
export const THUMBNAIL_WIDTH = 96;

const STATUS_COLOUR = { done: "green", pending: "yellow", error: "red" };

/**
 * A chip whose text takes a second line when its column is narrow (long
 * words of some languages, an error's reason) rather than being cut after a
 * few letters; longer texts end in an ellipsis, shown whole on hover.
 */
const WRAPPING_BADGE = {
  root: {
    height: "auto",
    minHeight: "var(--badge-height)",
    paddingBlock: 2,
  },
  label: {
    whiteSpace: "normal",
    overflowWrap: "break-word",
    display: "-webkit-box",
    WebkitLineClamp: 2,
    WebkitBoxOrient: "vertical",
    lineHeight: 1.3,
    textAlign: "center",
  },
} as const;

export function NameCell({ row }: { row: FileRow }) {
  return (
    <Group gap="sm" wrap="nowrap">
      <Image
        src={previewUrl(row.preview, row.random, THUMBNAIL_WIDTH)}
        alt=""
        w={36}
        h={36}
        radius="sm"
        fit="cover"
        loading="lazy"
        style={{ flex: "none" }}
      />
      <Text size="sm" lineClamp={2} miw={72} style={{ wordBreak: "break-all" }}>
        {row.name}
      </Text>
    </Group>
  );
}

export function BytesCell({ value }: { value?: number }) {
  return <>{value ? formatBytes(value) : ""}</>;
}

export function RatioCell({ row }: { row: FileRow }) {
  const { t } = useTranslation();
  if (!row.ratio) return null;
  if (row.ratio === "0.00%") {
    return (
      <Badge
        color="green"
        variant="light"
        tt="none"
        title={t("minimum")}
        styles={WRAPPING_BADGE}
      >
        {t("minimum")}
      </Badge>
    );
  }
  const smaller = (row.size ?? 0) > (row.compressed ?? 0);
  return (
    <Group gap={4} wrap="nowrap">
      {smaller && (
        <IconTrendingDown
          size={16}
          color="var(--mantine-color-green-6)"
          aria-hidden
        />
      )}
      <Text size="sm">{row.ratio}</Text>
    </Group>
  );
}

export function StatusCell({ row }: { row: FileRow }) {
  if (row.status === "error") return <ErrorChip row={row} />;
  const text = STATUS_TEXT[row.status];
  return (
    <Badge
      color={STATUS_COLOUR[row.status]}
      variant="light"
      tt="none"
      maw={220}
      title={text}
      styles={WRAPPING_BADGE}
    >
      {text}
    </Badge>
  );
}

/**
 * A failed row's chip: the short reason in the current language, and on
 * hover or focus a card with the whole cause, which can be selected and
 * copied (and, when the engine is missing, the way to its setting).
 */
function ErrorChip({ row }: { row: FileRow }) {
  const { t } = useTranslation();
  const key = reasonKey(row.code);
  const reason = key ? t(key) : (row.reason ?? "");
  const cause = row.reason ?? "";
  return (
    <HoverCard
      width={360}
      shadow="md"
      withArrow
      openDelay={150}
      closeDelay={200}
      position="bottom"
      events={{ hover: true, focus: true, touch: false }}
    >
      <HoverCard.Target>
        <Badge
          color={STATUS_COLOUR.error}
          variant="light"
          tt="none"
          maw={220}
          tabIndex={0}
          aria-label={`Error: ${reason}`}
          styles={WRAPPING_BADGE}
        >
          {/* A narrow column breaks the line after "Error:". */}
          Error:
          <wbr /> {reason}
        </Badge>
      </HoverCard.Target>
      <HoverCard.Dropdown>
        <Stack gap={6} align="flex-start">
          {/* The chip may cut a long reason short; here it is whole. */}
          <Text size="sm" fw={600}>
            {reason}
          </Text>
          <Text
            size="xs"
            ff="monospace"
            data-testid="failure-cause"
            style={{ userSelect: "text", overflowWrap: "anywhere" }}
          >
            {cause}
          </Text>
          {row.code === "needsEngine" && (
            <>
              <Text size="xs">{t("needsEngineTip")}</Text>
              <PluginSettingsLink />
            </>
          )}
        </Stack>
      </HoverCard.Dropdown>
    </HoverCard>
  );
}

function IconButton({
  label,
  onClick,
  disabled = false,
  children,
}: {
  label: string;
  onClick: () => void;
  disabled?: boolean;
  children: ReactNode;
}) {
  return (
    <Tooltip label={label} withArrow>
      <ActionIcon
        variant="subtle"
        aria-label={label}
        onClick={onClick}
        disabled={disabled}
      >
        {children}
      </ActionIcon>
    </Tooltip>
  );
}

export function ActionsCell({
  row,
  folder,
  onCompare,
}: {
  row: FileRow;
  /** What the open-folder button hands the backend for this row. */
  folder: string;
  onCompare: (row: FileRow) => void;
}) {
  const { t } = useTranslation();
  const homeStore = useHomeStore();
  return (
    <Group gap={4} justify="center" wrap="nowrap">
      {row.status === "done" && (
        <IconButton label={t("compare")} onClick={() => onCompare(row)}>
          <IconColumns2 size={18} />
        </IconButton>
      )}
      {row.status === "done" && row.targetPath && desktopRuntime() && (
        <IconButton
          label={t("copyResult")}
          onClick={() => void copyResult(row.targetPath!)}
        >
          <IconCopy size={18} />
        </IconButton>
      )}
      {row.status === "done" && row.targetPath && !desktopRuntime() && (
        <Tooltip label={t("download")} withArrow>
          <ActionIcon
            component="a"
            variant="subtle"
            href={downloadUrl(row.targetPath)}
            download
            aria-label={t("download")}
          >
            <IconDownload size={18} />
          </ActionIcon>
        </Tooltip>
      )}
      <IconButton
        label={t("openFolder")}
        // Known once the settings have arrived.
        disabled={folder === ""}
        onClick={() => {
          homeStore.openFolder(folder);
        }}
      >
        <IconFolderOpen size={18} />
      </IconButton>
    </Group>
  );
}

/** Beside a done row's status: the kept metadata its outputs cannot hold. */
export function MetadataNotKeptBadge({ what }: { what: string }) {
  const { t } = useTranslation();
  return (
    <Badge
      color="gray"
      variant="light"
      tt="none"
      maw={220}
      mt={4}
      styles={WRAPPING_BADGE}
    >
      {t("metadataNotKept", { what })}
    </Badge>
  );
}

/** Beside a done row's status: the animated source became one frame. */
export function FirstFrameOnlyBadge() {
  const { t } = useTranslation();
  return (
    <Badge
      color="yellow"
      variant="light"
      tt="none"
      maw={220}
      mt={4}
      styles={WRAPPING_BADGE}
    >
      {t("animationFirstFrameOnly")}
    </Badge>
  );
}

/** Beside a done row's status: its outputs missed the size budget, by how much. */
export function OverBudgetBadge({
  missed,
}: {
  missed: { size: number; budget: number };
}) {
  const { t } = useTranslation();
  return (
    <Badge
      color="orange"
      variant="light"
      tt="none"
      maw={300}
      mt={4}
      radius="md"
      // Both sizes stay in view, however narrow the column.
      styles={{
        ...WRAPPING_BADGE,
        label: { ...WRAPPING_BADGE.label, WebkitLineClamp: "none" },
      }}
    >
      {t("overBudget", {
        size: formatBytes(missed.size),
        budget: formatBytes(missed.budget),
      })}
    </Badge>
  );
}
