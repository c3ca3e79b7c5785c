import { observer } from "mobx-react-lite";
import {
  useCallback,
  useEffect,
  useState,
  type CSSProperties,
  type DragEvent,
  type MouseEvent,
} from "react";
import { desktopRuntime } from "../../bridge/desktop";
import { useHomeStore } from "../../stores/context";
import type { HomeStore } from "../../stores/HomeStore";
import { droppedTextPaths, type FileRow } from "../../stores/homeRows";
import { CompareDialog, PreferencesDialog } from "./dialogs";
import { FileTable } from "./FileTable";
import { HomeToolbar } from "./HomeToolbar";
import { RunProgress } from "./RunProgress";
import { UndoBar } from "./UndoBar";

/** The whole view is a drop target of the shell. */
const DROP_TARGET = { "--brevalo-drop-target": "drop" } as CSSProperties;

/** Controls whose clicks never open the file dialog. */
const CONTROLS =
  "button, input, a, label, [role=menu], [role=menuitem], [role=option], [role=listbox], [role=dialog]";

/**
 * A browser gives no paths for dropped files; a drop from a file manager
 * carries them as text. The desktop window delivers paths through its own
 * drop handler, so its web view's drop is left alone.
 */
function textDropHandlers(store: HomeStore) {
  if (desktopRuntime()) return {};
  const carriesText = (e: DragEvent) =>
    e.dataTransfer.types.includes("text/uri-list") ||
    e.dataTransfer.types.includes("text/plain");
  return {
    onDragOver: (e: DragEvent) => {
      if (carriesText(e)) e.preventDefault();
    },
    onDrop: (e: DragEvent) => {
      if (!carriesText(e)) return;
      e.preventDefault();
      const paths = droppedTextPaths(
        e.dataTransfer.getData("text/uri-list"),
        e.dataTransfer.getData("text/plain"),
      );
      if (paths.length > 0) void store.addDropped(paths);
    },
  };
}

/** The conversion view: toolbar, run progress, the file table and its dialogs. */
export const HomeView = observer(function HomeView() {
  const store = useHomeStore();
  const [preferencesOpen, setPreferencesOpen] = useState(false);
  const [comparing, setComparing] = useState<FileRow | null>(null);

  useEffect(() => store.takeDrops(), [store]);

  const onClick = (e: MouseEvent) => {
    if (store.currAcceptedFiles.length > 0 || preferencesOpen) return;
    if ((e.target as Element).closest?.(CONTROLS)) return;
    void store.openDialog();
  };

  const compare = useCallback(
    (row: FileRow) => {
      store.touchResult(row.id);
      setComparing(store.rowById(row.id) ?? row);
    },
    [store],
  );

  return (
    <div
      className="brevalo-view brevalo-home"
      style={DROP_TARGET}
      onClick={onClick}
      data-testid="home-view"
      {...textDropHandlers(store)}
    >
      <HomeToolbar onPreferences={() => setPreferencesOpen(true)} />
      <RunProgress />
      <UndoBar />
      <FileTable onCompare={compare} />
      <PreferencesDialog
        opened={preferencesOpen}
        onClose={() => setPreferencesOpen(false)}
      />
      <CompareDialog row={comparing} onClose={() => setComparing(null)} />
    </div>
  );
});
