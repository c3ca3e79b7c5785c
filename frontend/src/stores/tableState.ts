import { compareShallow, computed, makeAutoObservable } from "mobx";
import {
  PAGE_SIZES,
  STATUSES,
  filterAndSort,
  pageCount,
  pageOf,
  type FileRow,
  type FileStatus,
  type SortKey,
} from "./homeRows";

export const COLUMN_KEYS = [
  "id",
  "path",
  "ext",
  "size",
  "compressed",
  "ratio",
  "status",
  "actions",
] as const;
export type ColumnKey = (typeof COLUMN_KEYS)[number];

/**
 * The file table's view state: search, status filter, shown columns, sort
 * and page, and the rows they give of the list `rows` returns. Part of the
 * home store (`homeStore.table`).
 */
export class TableState {
  search = "";
  statuses: FileStatus[] = [...STATUSES];
  columns: ColumnKey[] = COLUMN_KEYS.filter((k) => k !== "id" && k !== "size");
  /** No sort: rows in the order they were added. */
  sort: { key: SortKey; descending: boolean } | null = null;
  page = 1;
  pageSize: number = PAGE_SIZES[0];

  private readonly rows: () => readonly FileRow[];

  constructor(rows: () => readonly FileRow[]) {
    this.rows = rows;
    makeAutoObservable<TableState, "rows">(this, {
      rows: false,
      // The same rows give the same page: events for rows elsewhere in the
      // list redraw nothing of the table.
      pageRows: computed({ equals: compareShallow }),
    });
  }

  /** Back to the first page, as a new list starts. */
  firstPage(): void {
    this.page = 1;
  }

  setSearch(text: string): void {
    this.search = text;
    this.page = 1;
  }

  /** Chooses the shown statuses; at least one stays chosen. */
  setStatuses(statuses: FileStatus[]): void {
    if (statuses.length === 0) return;
    this.statuses = statuses;
    this.page = 1;
  }

  /** Chooses the shown columns; at least one stays chosen. */
  setColumns(columns: ColumnKey[]): void {
    if (columns.length === 0) return;
    this.columns = COLUMN_KEYS.filter((k) => columns.includes(k));
  }

  /** A click on a sortable heading: that column, direction toggled. */
  toggleSort(key: SortKey): void {
    this.sort =
      this.sort?.key === key
        ? { key, descending: !this.sort.descending }
        : { key, descending: false };
  }

  setPageSize(size: number): void {
    this.pageSize = size;
    this.page = 1;
  }

  setPage(page: number): void {
    this.page = Math.min(Math.max(1, page), this.pageCount);
  }

  /** Rows after search and status filter, sorted across all of them. */
  get filteredRows(): FileRow[] {
    return filterAndSort(this.rows(), {
      search: this.search,
      statuses: this.statuses,
      sort: this.sort,
      page: this.page,
      pageSize: this.pageSize,
    });
  }

  get pageCount(): number {
    return pageCount(this.filteredRows.length, this.pageSize);
  }

  get pageRows(): FileRow[] {
    return pageOf(this.filteredRows, this.page, this.pageSize);
  }
}
