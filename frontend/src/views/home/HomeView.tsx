import { observer } from "mobx-react-lite";
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type DragEvent,
  type MouseEvent,
} from "react";
import { desktopRuntime } from "../../bridge/desktop";
import { useHomeStore } from "../../stores/context";
import type { HomeStore } from "../../stores/HomeStore";
import { ACCEPTED_TYPES } from "../../formats/registry";
import { droppedTextPaths, type FileRow } from "../../stores/homeRows";
import { usePasteKeys } from "../../stores/paste";
import { addBrowserFiles, droppedFiles } from "../../stores/uploads";
import { CompareDialog, PreferencesDialog } from "./dialogs";
import { FileTable } from "./FileTable";
import { HomeToolbar } from "./HomeToolbar";
import { RunProgress } from "./RunProgress";
import { DownloadBar } from "./DownloadBar";
import { UndoBar } from "./UndoBar";

/** The whole view is a drop target of the shell. */
const DROP_TARGET = { "--brevalo-drop-target": "drop" } as CSSProperties;

/** Controls whose clicks never open the file dialog. */
const CONTROLS =
  "button, input, a, label, [role=menu], [role=menuitem], [role=option], [role=listbox], [role=dialog]";

/**
 * A browser gives no paths for dropped files, only their contents, which
 * are uploaded; a drop of text (a file manager's URIs) carries paths. The
 * desktop window delivers paths through its own drop handler, so its web
 * view's drop is left alone.
 */
function browserDropHandlers(store: HomeStore) {
  if (desktopRuntime()) return {};
  const carriesFiles = (e: DragEvent) => e.dataTransfer.types.includes("Files");
  const carriesText = (e: DragEvent) =>
    e.dataTransfer.types.includes("text/uri-list") ||
    e.dataTransfer.types.includes("text/plain");
  return {
    onDragOver: (e: DragEvent) => {
      if (carriesFiles(e) || carriesText(e)) e.preventDefault();
    },
    onDrop: (e: DragEvent) => {
      if (carriesFiles(e)) {
        e.preventDefault();
        void droppedFiles(e.dataTransfer).then((files) =>
          addBrowserFiles(store, files),
        );
        return;
      }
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

/** The extensions the browser's file chooser offers. */
const CHOOSER_ACCEPT = ACCEPTED_TYPES.map((t) => `.${t.toLowerCase()}`).join(
  ",",
);

/** The conversion view: toolbar, run progress, the file table and its dialogs. */
export const HomeView = observer(function HomeView() {
  const store = useHomeStore();
  const [preferencesOpen, setPreferencesOpen] = useState(false);
  const [comparing, setComparing] = useState<FileRow | null>(null);

  const chooser = useRef<HTMLInputElement>(null);
  const view = useRef<HTMLDivElement>(null);

  useEffect(() => store.takeDrops(), [store]);
  usePasteKeys(store, view);

  const onClick = (e: MouseEvent) => {
    if (store.currAcceptedFiles.length > 0 || preferencesOpen) return;
    if ((e.target as Element).closest?.(CONTROLS)) return;
    // The browser's own chooser opens only within the click itself.
    if (!desktopRuntime()) chooser.current?.click();
    else void store.openDialog();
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
      ref={view}
      className="brevalo-view brevalo-home"
      style={DROP_TARGET}
      onClick={onClick}
      data-testid="home-view"
      {...browserDropHandlers(store)}
    >
      {/* The browser's chooser; drawn in the window too, where it is never
          opened, so both draw the same page at first. */}
      <input
        ref={chooser}
        type="file"
        multiple
        hidden
        accept={CHOOSER_ACCEPT}
        data-testid="file-chooser"
        onChange={(e) => {
          const files = Array.from(e.currentTarget.files ?? []);
          e.currentTarget.value = "";
          void addBrowserFiles(store, files);
        }}
      />
      <HomeToolbar onPreferences={() => setPreferencesOpen(true)} />
      <RunProgress />
      <UndoBar />
      <DownloadBar />
      <FileTable onCompare={compare} />
      <PreferencesDialog
        opened={preferencesOpen}
        onClose={() => setPreferencesOpen(false)}
      />
      <CompareDialog row={comparing} onClose={() => setComparing(null)} />
    </div>
  );
});
