import { Button, Group, Text } from "@mantine/core";
import { IconArrowBackUp } from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useHomeStore, useUndoStore } from "../../stores/context";

/**
 * Between runs, when the last run replaced sources that can be put back:
 * how many, where the Trash could not take them, and the undo button.
 */
export const UndoBar = observer(function UndoBar() {
  const { t } = useTranslation();
  const undo = useUndoStore();
  const home = useHomeStore();
  useEffect(() => undo.watch(), [undo]);
  if (home.running || !undo.canUndo || !undo.lastRun) return null;
  const { count, noTrash } = undo.lastRun;
  return (
    <Group
      gap="sm"
      wrap="nowrap"
      className="brevalo-undo-bar"
      role="region"
      aria-label={t("undoLastRun")}
    >
      <Text size="sm" style={{ flex: 1 }}>
        {t("undoReady", { count })}
        {noTrash > 0 && <> {t("undoBackups", { count: noTrash })}</>}
      </Text>
      <Button
        size="xs"
        variant="light"
        leftSection={<IconArrowBackUp size={16} />}
        loading={undo.undoing}
        onClick={() => void undo.undo()}
      >
        {t("undoLastRun")}
      </Button>
    </Group>
  );
});
