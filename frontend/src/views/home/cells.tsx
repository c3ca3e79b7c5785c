import { ActionIcon, Badge, Group, Image, Text, Tooltip } from "@mantine/core";
import {
  IconColumns2,
  IconFolderOpen,
  IconTrendingDown,
} from "@tabler/icons-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { FileManager } from "../../bridge";
import { formatBytes, previewUrl, type FileRow } from "../../stores/homeRows";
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
        {row.path}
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
  const text =
    row.status === "error"
      ? `Error:${row.reason ?? ""}...`
      : STATUS_TEXT[row.status];
  return (
    <Badge
      color={STATUS_COLOUR[row.status]}
      variant="light"
      tt="none"
      maw={220}
      title={text}
      styles={WRAPPING_BADGE}
    >
      {row.status === "error" ? (
        // A narrow column breaks the line after "Error:", not inside the
        // reason's first word.
        <>
          Error:
          <wbr />
          {`${row.reason ?? ""}...`}
        </>
      ) : (
        text
      )}
    </Badge>
  );
}

function IconButton({
  label,
  onClick,
  children,
}: {
  label: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <Tooltip label={label} withArrow>
      <ActionIcon variant="subtle" aria-label={label} onClick={onClick}>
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
  return (
    <Group gap={4} justify="center" wrap="nowrap">
      {row.status === "done" && (
        <IconButton label={t("compare")} onClick={() => onCompare(row)}>
          <IconColumns2 size={18} />
        </IconButton>
      )}
      <IconButton
        label={t("openFolder")}
        onClick={() => {
          FileManager.OpenFile(folder).catch((error) =>
            console.error("cannot open the folder:", error),
          );
        }}
      >
        <IconFolderOpen size={18} />
      </IconButton>
    </Group>
  );
}

/** Beside a done row's status: its outputs missed the size budget. */
export function OverBudgetBadge() {
  const { t } = useTranslation();
  return (
    <Badge
      color="orange"
      variant="light"
      tt="none"
      maw={220}
      mt={4}
      styles={WRAPPING_BADGE}
    >
      {t("overBudget")}
    </Badge>
  );
}
