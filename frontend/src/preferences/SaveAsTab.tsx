import {
  ActionIcon,
  Badge,
  Group,
  NumberInput,
  Radio,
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

/** The metadata choices, each with its label and explanation keys. */
const METADATA_CHOICES = [
  { value: "none", label: "metadataNone", tip: "metadataNoneTip" },
  {
    value: "nolocation",
    label: "metadataNoLocation",
    tip: "metadataNoLocationTip",
  },
  { value: "all", label: "metadataAll", tip: "metadataAllTip" },
] as const;

/** What becomes of a source its output replaces, in overwrite mode. */
const ORIGINALS_CHOICES = [
  { value: "trash", label: "originalsTrash", tip: "originalsTrashTip" },
  { value: "backup", label: "originalsBackup", tip: "originalsBackupTip" },
  { value: "replace", label: "originalsReplace", tip: "originalsReplaceTip" },
] as const;

type Choice = { value: string; label: string; tip: string };

/** One setting's choices as radios, each with its label and explanation. */
function RadioChoices({
  label,
  value,
  choices,
  onChange,
}: {
  label: string;
  value: string;
  choices: readonly Choice[];
  onChange: (value: string) => void;
}) {
  const { t } = useTranslation();
  return (
    <Radio.Group label={label} value={value} onChange={onChange}>
      <Stack gap="xs" mt="xs">
        {choices.map((choice) => (
          <Radio
            key={choice.value}
            color="green"
            value={choice.value}
            label={t(choice.label)}
            description={t(choice.tip)}
          />
        ))}
      </Stack>
    </Radio.Group>
  );
}

/** The size budget's field counts in KB of 1024 bytes. */
const KB = 1024;

/**
 * Output folder, overwrite switch, prefix and suffix; what outputs keep of
 * their source (metadata, file dates) and the size budget.
 */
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
  const [metadata, setMetadata] = useFilter({
    group: GROUP_SAVE,
    name: "metadata",
    type: "string",
    def: "none",
  });
  const [originals, setOriginals] = useFilter({
    group: GROUP_SAVE,
    name: "originals",
    type: "string",
    def: "trash",
  });
  const [keepDates, setKeepDates] = useFilter({
    group: GROUP_SAVE,
    name: "keepDates",
    type: "bool",
    def: false,
  });
  const [keepAnimations, setKeepAnimations] = useFilter({
    group: GROUP_SAVE,
    name: "keepAnimations",
    type: "bool",
    def: true,
  });
  const [maxBytes, setMaxBytes] = useFilter({
    group: GROUP_SAVE,
    name: "maxBytes",
    type: "int",
    def: 0,
  });
  const budgetKb =
    Number(maxBytes) > 0 ? Math.round(Number(maxBytes) / KB) : "";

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
      {Boolean(overwrite) && (
        <RadioChoices
          label={t("originals")}
          value={String(originals || "trash")}
          choices={ORIGINALS_CHOICES}
          onChange={setOriginals}
        />
      )}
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
      <RadioChoices
        label={t("metadata")}
        value={String(metadata || "none")}
        choices={METADATA_CHOICES}
        onChange={setMetadata}
      />
      <Switch
        color="green"
        label={t("keepDates")}
        checked={Boolean(keepDates)}
        onChange={(e) => setKeepDates(e.currentTarget.checked)}
      />
      <Switch
        color="green"
        label={t("keepAnimations")}
        checked={keepAnimations !== false}
        onChange={(e) => setKeepAnimations(e.currentTarget.checked)}
      />
      <NumberInput
        label={t("maxSize")}
        description={t("maxSizeTip")}
        min={1}
        step={10}
        allowDecimal={false}
        allowNegative={false}
        value={budgetKb}
        onChange={(value) =>
          setMaxBytes(
            typeof value === "number" && value > 0 ? Math.round(value) * KB : 0,
          )
        }
      />
    </Stack>
  );
});
