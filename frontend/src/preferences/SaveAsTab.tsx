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
import { settingRow } from "../formats/registry";
import { settingRef, useFilter } from "./BoundControls";
import { GROUP_SAVE } from "./plans";

type Choice = { value: string; label: string; tip: string };
type Labels = Readonly<Record<string, { label: string; tip: string }>>;

/**
 * The label and explanation keys of each choice of the settings' metadata
 * and originals fields, whose values are their rows'.
 */
export const CHOICE_LABELS: Readonly<Record<string, Labels>> = {
  metadata: {
    none: { label: "metadataNone", tip: "metadataNoneTip" },
    nolocation: { label: "metadataNoLocation", tip: "metadataNoLocationTip" },
    all: { label: "metadataAll", tip: "metadataAllTip" },
  },
  // What becomes of a source its output replaces, in overwrite mode.
  originals: {
    trash: { label: "originalsTrash", tip: "originalsTrashTip" },
    backup: { label: "originalsBackup", tip: "originalsBackupTip" },
    replace: { label: "originalsReplace", tip: "originalsReplaceTip" },
  },
};

/** A setting's choices, in its row's order, with their texts. */
const choicesOf = (name: string): Choice[] =>
  (settingRow(name).choices ?? []).map((value) => ({
    value,
    ...CHOICE_LABELS[name][value],
  }));
const METADATA_CHOICES = choicesOf("metadata");
const ORIGINALS_CHOICES = choicesOf("originals");

/** The filter of one of the settings' own fields in this tab. */
const useSetting = (name: string) => useFilter(settingRef(GROUP_SAVE, name));
/** What an empty text (a settings file from before the field) reads as. */
const shown = (value: unknown, name: string) =>
  String(value || settingRow(name).default);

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
  // The output folder's default is found when the defaults are made.
  const [outDir, setOutDir] = useFilter({
    group: GROUP_SAVE,
    name: "outDir",
    type: "string",
    def: "",
  });
  const [overwrite, setOverwrite] = useSetting("overwritetarget");
  const [prefix, setPrefix] = useSetting("prefix");
  const [suffix, setSuffix] = useSetting("suffix");
  const [metadata, setMetadata] = useSetting("metadata");
  const [originals, setOriginals] = useSetting("originals");
  const [keepDates, setKeepDates] = useSetting("keepDates");
  const [keepAnimations, setKeepAnimations] = useSetting("keepAnimations");
  const [maxBytes, setMaxBytes] = useSetting("maxBytes");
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
          value={shown(originals, "originals")}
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
        value={shown(metadata, "metadata")}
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
