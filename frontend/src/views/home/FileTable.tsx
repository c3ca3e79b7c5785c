import {
  Badge,
  Button,
  Group,
  Pagination,
  rem,
  ScrollArea,
  Select,
  Table,
  Text,
  UnstyledButton,
} from "@mantine/core";
import {
  IconChevronDown,
  IconChevronUp,
  IconSelector,
} from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import { memo, useCallback, useDeferredValue, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useConfigStore, useHomeStore } from "../../stores/context";
import type { ColumnKey } from "../../stores/HomeStore";
import { PAGE_SIZES, type FileRow, type SortKey } from "../../stores/homeRows";
import {
  ActionsCell,
  BytesCell,
  NameCell,
  RatioCell,
  FirstFrameOnlyBadge,
  MetadataNotKeptBadge,
  OverBudgetBadge,
  StatusCell,
} from "./cells";
import { useColumnHeading } from "./columns";
import { DropZone } from "./DropZone";
import { LookBadge } from "./LookBadge";

type CellProps = {
  row: FileRow;
  folder: string;
  onCompare: (row: FileRow) => void;
};

const CELLS: Record<ColumnKey, (p: CellProps) => ReactNode> = {
  id: ({ row }) => (
    <Text size="xs" ff="monospace">
      {row.id}
    </Text>
  ),
  path: ({ row }) => <NameCell row={row} />,
  ext: ({ row }) => (
    <Badge variant="outline" color="gray" size="sm" tt="none">
      {row.ext}
    </Badge>
  ),
  size: ({ row }) => <BytesCell value={row.size} />,
  compressed: ({ row }) => <BytesCell value={row.compressed} />,
  ratio: ({ row }) => <RatioCell row={row} />,
  status: ({ row }) => (
    <>
      <StatusCell row={row} />
      {row.overBudget && <OverBudgetBadge missed={row.overBudget} />}
      {row.metadataNotKept && (
        <MetadataNotKeptBadge what={row.metadataNotKept} />
      )}
      {row.look && (row.look.target !== undefined || row.look.best) && (
        <LookBadge look={row.look} />
      )}
      {row.firstFrameOnly && <FirstFrameOnlyBadge />}
    </>
  ),
  actions: (p) => <ActionsCell {...p} />,
};

function SortIcon({ state }: { state: "asc" | "desc" | null }) {
  const Icon =
    state === "asc"
      ? IconChevronUp
      : state === "desc"
        ? IconChevronDown
        : IconSelector;
  return <Icon size={14} aria-hidden />;
}

/**
 * The sticky header covers the rows scrolled under it with the view's own
 * background (Mantine's body colour is a shade lighter in the dark theme).
 */
const STICKY_HEADER = { th: { backgroundColor: "var(--brevalo-page-bg)" } };

/**
 * One table row. Rows are replaced, never changed in place, so a row whose
 * object, columns and folder are the same draws nothing again.
 */
const FileTableRow = memo(function FileTableRow({
  row,
  columns,
  folder,
  onCompare,
}: CellProps & { columns: readonly ColumnKey[] }) {
  return (
    <Table.Tr data-row-id={row.id}>
      {columns.map((key) => (
        <Table.Td key={key}>{CELLS[key]({ row, folder, onCompare })}</Table.Td>
      ))}
    </Table.Tr>
  );
});

/**
 * The rows of a page. Drawn from a deferred copy of the page, so that React
 * draws them in slices it can interrupt: a run's completions then never hold
 * the page up for the time a whole page of rows takes to draw.
 *
 * What tells which rows are shown (the heading's sort, the pager's page, the
 * count) is drawn from deferred copies too. React gives every deferred value
 * of one update the same later render, so the arrow, the page and the rows
 * change in one frame: no frame shows a new sort over rows in the old order.
 */
const PageRows = memo(function PageRows({
  rows,
  columns,
  folderOf,
  onCompare,
}: {
  rows: readonly FileRow[];
  columns: readonly ColumnKey[];
  folderOf: (row: FileRow) => string;
  onCompare: (row: FileRow) => void;
}) {
  return rows.map((row) => (
    <FileTableRow
      // The id, not the row's key: a finished row is drawn again in place
      // rather than made anew.
      key={row.id}
      row={row}
      columns={columns}
      folder={folderOf(row)}
      onCompare={onCompare}
    />
  ));
});

/** The rows of the current page, or the drop zone when none is left. */
const FileTableBody = observer(function FileTableBody({
  onCompare,
}: {
  onCompare: (row: FileRow) => void;
}) {
  const store = useHomeStore();
  const settings = useConfigStore().config;
  const overwrite = settings?.overwritetarget;
  const outDir = settings?.outDir ?? "";
  const rows = useDeferredValue(store.table.pageRows);
  const folderOf = useCallback(
    (row: FileRow) => (overwrite ? row.preview : outDir),
    [overwrite, outDir],
  );
  if (rows.length === 0) {
    return (
      <Table.Tbody>
        <Table.Tr>
          <Table.Td colSpan={store.table.columns.length}>
            <DropZone />
          </Table.Td>
        </Table.Tr>
      </Table.Tbody>
    );
  }
  return (
    <Table.Tbody>
      <PageRows
        rows={rows}
        columns={store.table.columns}
        folderOf={folderOf}
        onCompare={onCompare}
      />
    </Table.Tbody>
  );
});

/** The count, rows per page and the page controls below the table. */
const FileTableFooter = observer(function FileTableFooter() {
  const { t } = useTranslation();
  const store = useHomeStore();
  const pages = useDeferredValue(store.table.pageCount);
  const page = useDeferredValue(store.table.page);
  const count = useDeferredValue(store.rowCount);
  return (
    <Group justify="space-between" gap="xs" mt="xs" wrap="nowrap">
      <Group gap="xs" wrap="nowrap">
        <Text size="sm" c="dimmed">
          {t("total", { count })}
        </Text>
        <Select
          aria-label={t("rowsPerPage")}
          w={76}
          size="xs"
          allowDeselect={false}
          comboboxProps={{ keepMounted: false }}
          data={PAGE_SIZES.map(String)}
          value={String(store.table.pageSize)}
          onChange={(v) => v && store.table.setPageSize(Number(v))}
        />
      </Group>
      <Group gap="xs" wrap="nowrap">
        <Pagination
          size="sm"
          // As high as the "xs" buttons and the selector beside it.
          style={{ "--pagination-control-size": rem(30) }}
          total={pages}
          value={page}
          onChange={(page) => store.table.setPage(page)}
        />
        <Button
          size="xs"
          variant="default"
          className="brevalo-wide-only"
          disabled={pages === 1 || page === 1}
          onClick={() => store.table.setPage(store.table.page - 1)}
        >
          {t("previous")}
        </Button>
        <Button
          size="xs"
          variant="default"
          className="brevalo-wide-only"
          disabled={pages === 1 || page === pages}
          onClick={() => store.table.setPage(store.table.page + 1)}
        >
          {t("next")}
        </Button>
      </Group>
    </Group>
  );
});

/**
 * The table and its paging controls. Heading, rows and footer observe the
 * store apart, so a completion event redraws only what it changed.
 */
export const FileTable = observer(function FileTable({
  onCompare,
}: {
  onCompare: (row: FileRow) => void;
}) {
  const store = useHomeStore();
  const heading = useColumnHeading();
  // Deferred with the rows (see PageRows).
  const sorted = useDeferredValue(store.table.sort);

  const head = store.table.columns.map((key) => {
    if (key === "actions") {
      return (
        <Table.Th key={key} ta="center">
          {heading(key)}
        </Table.Th>
      );
    }
    const sort = sorted?.key === key ? sorted : null;
    const state = sort ? (sort.descending ? "desc" : "asc") : null;
    return (
      <Table.Th
        key={key}
        className="brevalo-sort-heading"
        aria-sort={
          state === "asc"
            ? "ascending"
            : state === "desc"
              ? "descending"
              : "none"
        }
      >
        <UnstyledButton
          className="brevalo-sort-button"
          onClick={() => store.table.toggleSort(key as SortKey)}
        >
          <Group gap={4} wrap="nowrap">
            <span>{heading(key)}</span>
            <SortIcon state={state} />
          </Group>
        </UnstyledButton>
      </Table.Th>
    );
  });

  return (
    <div className="brevalo-home-table">
      <ScrollArea
        h="calc(100vh - 206px - var(--brevalo-buttons-clearance, 0px))"
        type="auto"
        offsetScrollbars="present"
      >
        <Table
          stickyHeader
          highlightOnHover
          verticalSpacing={6}
          styles={STICKY_HEADER}
        >
          <Table.Thead>
            <Table.Tr>{head}</Table.Tr>
          </Table.Thead>
          <FileTableBody onCompare={onCompare} />
        </Table>
      </ScrollArea>
      <FileTableFooter />
    </div>
  );
});
