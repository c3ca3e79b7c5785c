import { Modal, ScrollArea, Stack, Tabs } from "@mantine/core";
import { IconDisc, IconDimensions, IconPhotoDown } from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import type { ComponentType, ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useConfigStore } from "../stores/context";
import { ConvertFormatTab } from "./ConvertFormatTab";
import { PlanBar } from "./PlanBar";
import { GROUP_CONVERT, GROUP_SAVE, GROUP_SIZE } from "./plans";
import { SaveAsTab } from "./SaveAsTab";
import { SizeList } from "./SizeList";

export type PreferencesDialogProps = {
  /** Whether the dialog is shown. */
  opened: boolean;
  /** Called when the user closes the dialog. */
  onClose: () => void;
};

type GroupTab = {
  title: string;
  icon: ReactNode;
  Content: ComponentType<{ onLeave: () => void }>;
};

/** A tab for each group the dialog knows; groups of other names get none. */
const GROUP_TABS: Record<string, GroupTab> = {
  [GROUP_CONVERT]: {
    title: "convertFormat",
    icon: <IconDisc size={16} />,
    Content: ConvertFormatTab,
  },
  [GROUP_SIZE]: {
    title: "generateSize",
    icon: <IconDimensions size={16} />,
    Content: SizeList,
  },
  [GROUP_SAVE]: {
    title: "saveTo",
    icon: <IconPhotoDown size={16} />,
    Content: SaveAsTab,
  },
};

/**
 * The preferences dialog: the plan bar and one tab per group of the active
 * plan. The main page opens it; it is drawn only while a plan is active and
 * reads and writes the settings through the settings store.
 */
export const PreferencesDialog = observer(function PreferencesDialog({
  opened,
  onClose,
}: PreferencesDialogProps) {
  const { t } = useTranslation();
  const store = useConfigStore();
  const plan = store.activePlan;
  const groups = (plan?.groups ?? []).filter(
    (g) => g.name && GROUP_TABS[g.name],
  );

  return (
    <Modal
      opened={opened && plan !== null}
      onClose={onClose}
      title={t("configuration")}
      size="56rem"
      yOffset="7.5vh"
      overlayProps={{ blur: 3, backgroundOpacity: 0.45 }}
      scrollAreaComponent={ScrollArea.Autosize}
      styles={{ content: { maxHeight: "85vh" } }}
    >
      <Stack gap="md">
        <PlanBar onReset={onClose} />
        <Tabs defaultValue={GROUP_CONVERT} keepMounted={false}>
          <Tabs.List>
            {groups.map((g) => (
              <Tabs.Tab
                key={g.name}
                value={g.name!}
                leftSection={GROUP_TABS[g.name!].icon}
              >
                {t(GROUP_TABS[g.name!].title)}
              </Tabs.Tab>
            ))}
          </Tabs.List>
          {groups.map((g) => {
            const { Content } = GROUP_TABS[g.name!];
            return (
              <Tabs.Panel key={g.name} value={g.name!} pt="md">
                <Content onLeave={onClose} />
              </Tabs.Panel>
            );
          })}
        </Tabs>
      </Stack>
    </Modal>
  );
});
