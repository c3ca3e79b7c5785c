import { observer } from "mobx-react-lite";
import { Suspense } from "react";
import { lazyView } from "../frame/deferred";
import { useOpenedOnce } from "../frame/useOpenedOnce";
import { updateStore } from "./updateCheck";

const dialog = lazyView(
  () => import("./UpdateDialog"),
  (m) => m.UpdateDialog,
);

/** The update dialog, whose code loads when a newer version is first found. */
export const LazyUpdateDialog = observer(function LazyUpdateDialog() {
  const drawn = useOpenedOnce(updateStore.release !== null);
  return drawn ? (
    <Suspense fallback={null}>
      <dialog.View />
    </Suspense>
  ) : null;
});
