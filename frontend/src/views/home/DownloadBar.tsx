import { Button, Group } from "@mantine/core";
import { IconDownload } from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import { useTranslation } from "react-i18next";
import { desktopRuntime } from "../../bridge/desktop";
import { downloadAll } from "../../bridge/transfers";
import { notifyError } from "../../notify/notify";
import { useHomeStore } from "../../stores/context";

/**
 * In a browser (brevalo-serve), between runs: the outputs of the list's done
 * rows as one zip. The window shows its results where they were written.
 */
export const DownloadBar = observer(function DownloadBar() {
  const { t } = useTranslation();
  const store = useHomeStore();
  if (desktopRuntime() || store.running) return null;
  const outputs = store.currAcceptedFiles
    .filter((row) => row.status === "done" && row.targetPath)
    .map((row) => row.targetPath!);
  if (outputs.length === 0) return null;
  return (
    <Group justify="flex-end" className="brevalo-download-bar">
      <Button
        size="xs"
        variant="light"
        leftSection={<IconDownload size={16} />}
        onClick={() =>
          void downloadAll(outputs).catch((err) =>
            notifyError(err instanceof Error ? err.message : String(err)),
          )
        }
      >
        {t("downloadAll")}
      </Button>
    </Group>
  );
});
