import { Chip, Group, Select, Stack, Text } from "@mantine/core";
import { observer } from "mobx-react-lite";
import { useTranslation } from "react-i18next";
import { useFilter } from "./BoundControls";
import { GROUP_CONVERT } from "./plans";
import { BEST_FORMAT } from "./targets";

/** The look's levels, strictest first, with their locale keys. */
export const LOOK_LEVELS = [
  { value: "visually-lossless", label: "lookVisuallyLossless" },
  { value: "high", label: "lookHigh" },
  { value: "good", label: "lookGood" },
] as const;

/** The formats target "best" may choose from, as the settings name them. */
const CANDIDATES = [
  { value: "jpg", label: "JPEG" },
  { value: "webp", label: "WebP" },
  { value: "avif", label: "AVIF" },
] as const;
const DEFAULT_CANDIDATES = ["webp", "avif"];

const OFF = "";

/**
 * "Looks the same": the visual target each output's quality is searched
 * for, and with target "best" the formats tried. The built-in route's
 * only: with the engine a note says so instead.
 */
export const LookChoice = observer(function LookChoice({
  engine,
  target,
}: {
  /** The engine's path is set: nothing is searched. */
  engine: boolean;
  target: string;
}) {
  const { t } = useTranslation();
  const [look, setLook] = useFilter({
    group: GROUP_CONVERT,
    name: "look",
    type: "string",
    def: OFF,
  });
  const [candidates, setCandidates] = useFilter({
    group: GROUP_CONVERT,
    name: "candidates",
    type: "string",
    def: "",
  });
  if (engine) {
    return (
      <Text size="sm" c="dimmed" data-testid="look-engine-note">
        {t("lookEngineNote")}
      </Text>
    );
  }
  const levels: { value: string; label: string }[] = LOOK_LEVELS.map((l) => ({
    value: l.value,
    label: t(l.label),
  }));
  const current = String(look ?? OFF);
  // A score typed into the settings file is shown as it is.
  if (current !== OFF && !levels.some((l) => l.value === current)) {
    levels.push({ value: current, label: current });
  }
  const chosen = String(candidates || "")
    .split(",")
    .filter((c) => c !== "");
  return (
    <Stack gap="xs">
      <Select
        label={t("lookSame")}
        description={t("lookSameTip")}
        data={[{ value: OFF, label: t("lookOff") }, ...levels]}
        value={current}
        allowDeselect={false}
        checkIconPosition="right"
        comboboxProps={{ withinPortal: true }}
        onChange={(v) => v !== null && setLook(v)}
      />
      {target === BEST_FORMAT && (
        <Stack gap={4}>
          <Text size="sm" fw={500}>
            {t("candidates")}
          </Text>
          <Chip.Group
            multiple
            value={chosen.length > 0 ? chosen : DEFAULT_CANDIDATES}
            onChange={(next) => {
              // At least one format stays chosen.
              if (next.length === 0) return;
              setCandidates(
                CANDIDATES.map((c) => c.value)
                  .filter((c) => next.includes(c))
                  .join(","),
              );
            }}
          >
            <Group gap="xs">
              {CANDIDATES.map((c) => (
                <Chip key={c.value} value={c.value} color="green" size="sm">
                  {c.label}
                </Chip>
              ))}
            </Group>
          </Chip.Group>
        </Stack>
      )}
    </Stack>
  );
});
