/**
 * Dialog controls bound to a plan filter: each names its filter (group,
 * name, type, default), shows the active plan's value and sends every
 * change through the settings store's one filter binding.
 */
import {
  Checkbox,
  Chip,
  Group,
  NumberInput,
  Select,
  Slider,
  Stack,
  Text,
} from "@mantine/core";
import { observer } from "mobx-react-lite";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { planType, settingRow } from "../formats/registry";
import type { Choice } from "../formats/types";
import { useConfigStore } from "../stores/context";
import type { ArgsType } from "./encoding";

export type FilterRef = {
  group: string;
  name: string;
  type: ArgsType;
  def: unknown;
};

/** The filter of one of the settings' own fields: its row's type and default. */
export function settingRef(group: string, name: string): FilterRef {
  const row = settingRow(name);
  return { group, name, type: planType(row), def: row.default };
}

/** The filter's current value and a function that changes it. */
export function useFilter(ref: FilterRef): [unknown, (value: unknown) => void] {
  const store = useConfigStore();
  const value = store.filterValue(ref.group, ref.name, ref.type, ref.def);
  const change = (next: unknown) =>
    void store.changeFilter(ref.group, ref.name, ref.type, next);
  return [value, change];
}

const decimals = (step: number) => (String(step).split(".")[1] ?? "").length;

export type BoundSliderProps = FilterRef & {
  label: string;
  min: number;
  max: number;
  step?: number;
  /** A number field beside the slider, bound to the same filter. */
  numberField?: boolean;
  disabled?: boolean;
  /** Shown after the label (a marker such as the engine's badge). */
  aside?: ReactNode;
};

/** A green slider with its value in a tooltip; arrow keys move it by its step. */
export const BoundSlider = observer(function BoundSlider({
  label,
  min,
  max,
  step = 1,
  numberField,
  disabled,
  aside,
  ...ref
}: BoundSliderProps) {
  const [raw, change] = useFilter(ref);
  const value = Number(raw);
  const precision = decimals(step);
  const set = (next: number) => {
    const clamped = Math.min(
      max,
      Math.max(min, Number(next.toFixed(precision))),
    );
    if (clamped !== value) change(clamped);
  };
  return (
    <Stack gap={4}>
      <Group gap="xs" wrap="nowrap">
        <Text size="sm" fw={500}>
          {label}
        </Text>
        {aside}
      </Group>
      <Group gap="md" wrap="nowrap">
        <Slider
          flex={1}
          color="green"
          disabled={disabled}
          min={min}
          max={max}
          step={step}
          precision={precision}
          value={Number.isFinite(value) ? value : min}
          onChange={set}
          thumbLabel={label}
          label={(v) => v}
        />
        {numberField && (
          <NumberInput
            w={130}
            size="xs"
            aria-label={label}
            disabled={disabled}
            min={min}
            max={max}
            allowDecimal={false}
            clampBehavior="none"
            value={Number.isFinite(value) ? value : ""}
            onChange={(v) => typeof v === "number" && set(v)}
          />
        )}
      </Group>
    </Stack>
  );
});

export type BoundSelectProps = FilterRef & {
  label: string;
  choices: readonly Choice[];
  disabled?: boolean;
  aside?: ReactNode;
};

/** A drop-down with its label above; always one entry chosen. */
export const BoundSelect = observer(function BoundSelect({
  label,
  choices,
  disabled,
  aside,
  ...ref
}: BoundSelectProps) {
  const { t } = useTranslation();
  const [value, change] = useFilter(ref);
  return (
    <Select
      label={
        aside ? (
          <Group component="span" gap="xs" wrap="nowrap">
            {label}
            {aside}
          </Group>
        ) : (
          label
        )
      }
      disabled={disabled}
      data={choices.map((c) => ({
        value: c.value,
        label: c.translate ? t(c.label) : c.label,
      }))}
      value={String(value)}
      allowDeselect={false}
      checkIconPosition="right"
      comboboxProps={{ withinPortal: true }}
      onChange={(v) => v !== null && change(v)}
    />
  );
});

/** A chip that is green with a check mark while on. */
export const BoundChip = observer(function BoundChip({
  label,
  disabled,
  aside,
  ...ref
}: FilterRef & {
  label: string;
  disabled?: boolean;
  aside?: ReactNode;
}) {
  const [value, change] = useFilter(ref);
  return (
    <Chip
      color="green"
      variant="light"
      checked={Boolean(value)}
      disabled={disabled}
      onChange={(on) => change(on)}
    >
      {label}
      {aside}
    </Chip>
  );
});

/** A checkbox bound to a filter. */
export const BoundCheckbox = observer(function BoundCheckbox({
  label,
  ...ref
}: FilterRef & { label: string }) {
  const [value, change] = useFilter(ref);
  return (
    <Checkbox
      color="green"
      label={label}
      checked={Boolean(value)}
      onChange={(e) => change(e.currentTarget.checked)}
    />
  );
});
