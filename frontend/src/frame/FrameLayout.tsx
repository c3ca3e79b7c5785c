import { Drawer } from "@mantine/core";
import { useMediaQuery } from "@mantine/hooks";
import { useState } from "react";
import { Outlet } from "react-router-dom";
import { LazyUpdateDialog } from "../update/LazyUpdateDialog";
import { EXPANDED_WIDTH, Sidebar } from "./Sidebar";
import { TitleBar, TitleDrag } from "./TitleBar";
import { useOpenedOnce } from "./useOpenedOnce";

/** Below this width the expanded sidebar opens as a drawer over the page. */
const NARROW_QUERY = "(max-width: 767px)";

/** The frame of every page: title strip, sidebar, and the main area that scrolls by itself. */
export function FrameLayout() {
  const narrow = useMediaQuery(NARROW_QUERY) ?? false;
  const [expanded, setExpanded] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const drawerOpened = narrow && drawerOpen;
  // The drawer is drawn from its first opening on (it then closes with its
  // transition); a wide window never needs it.
  const drawerDrawn = useOpenedOnce(drawerOpened);

  return (
    <div className="brevalo-frame">
      <TitleDrag />
      <TitleBar />
      <Sidebar
        expanded={expanded && !narrow}
        onExpand={() => (narrow ? setDrawerOpen(true) : setExpanded(true))}
        onCollapse={() => setExpanded(false)}
      />
      {drawerDrawn && (
        <Drawer
          opened={drawerOpened}
          onClose={() => setDrawerOpen(false)}
          size={EXPANDED_WIDTH}
          padding={0}
          withCloseButton={false}
          classNames={{ body: "brevalo-drawer-body" }}
        >
          <Sidebar
            expanded
            onCollapse={() => setDrawerOpen(false)}
            onNavigate={() => setDrawerOpen(false)}
          />
        </Drawer>
      )}
      <main className="brevalo-main">
        <Outlet />
      </main>
      <LazyUpdateDialog />
    </div>
  );
}
