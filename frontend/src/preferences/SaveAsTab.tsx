import {
  ActionIcon,
  Badge,
  Group,
  Stack,
  Switch,
  TextInput,
  Tooltip,
} from "@mantine/core";
import { IconAlertTriangle, IconFolder } from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import { useTranslation } from "react-i18next";
import { useConfigStore } from "../stores/context";
import { useFilter } from "./BoundControls";
import { GROUP_SAVE } from "./plans";

const text = (name: string) => ({
  group: GROUP_SAVE,
  name,
  type: "string" as const,
  def: "",
});

/** Output folder, overwrite switch, prefix and suffix. */
export const SaveAsTab = observer(function SaveAsTab() {
  const configStore = useConfigStore();
  const { t } = useTranslation();
  const [outDir, setOutDir] = useFilter(text("outDir"));
  const [overwrite, setOverwrite] = useFilter({
    group: GROUP_SAVE,
    name: "overwritetarget",
    type: "bool",
    def: false,
  });
  const [prefix, setPrefix] = useFilter(text("prefix"));
  const [suffix, setSuffix] = useFilter(text("suffix"));

  const choose = async () => {
    try {
      setOutDir(await configStore.chooseOutDir());
    } catch (err) {
      console.error("cannot choose the output folder:", err);
    }
  };

  return (
    <Stack gap="lg">
      <TextInput
        label={t("saveTo")}
        placeholder={t("saveToTip")}
        value={String(outDir)}
        disabled={Boolean(overwrite)}
        onChange={(e) => setOutDir(e.currentTarget.value)}
        rightSection={
          <Tooltip label={t("chooseFolder")}>
            <ActionIcon
              variant="subtle"
              aria-label={t("chooseFolder")}
              disabled={Boolean(overwrite)}
              onClick={() => void choose()}
            >
              <IconFolder size={18} />
            </ActionIcon>
          </Tooltip>
        }
      />
      <Group gap="sm" wrap="wrap">
        <Switch
          color="green"
          label={t("overwritePath")}
          checked={Boolean(overwrite)}
          onChange={(e) => setOverwrite(e.currentTarget.checked)}
        />
        <Badge
          color="orange"
          variant="light"
          leftSection={<IconAlertTriangle size={12} />}
          style={{ textTransform: "none", maxWidth: "100%" }}
        >
          {t("backupTip")}
        </Badge>
      </Group>
      <Group grow gap="md" align="flex-start">
        <TextInput
          label={t("prefix")}
          placeholder={t("prefixTip")}
          value={String(prefix)}
          onChange={(e) => setPrefix(e.currentTarget.value)}
        />
        <TextInput
          label={t("suffix")}
          placeholder={t("suffixTip")}
          value={String(suffix)}
          onChange={(e) => setSuffix(e.currentTarget.value)}
        />
      </Group>
    </Stack>
  );
});
