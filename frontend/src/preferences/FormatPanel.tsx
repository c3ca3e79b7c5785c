import { Badge, Group, SimpleGrid, Stack, Text } from "@mantine/core";
import { useTranslation } from "react-i18next";
import { BoundChip, BoundSelect, BoundSlider } from "./BoundControls";
import { GROUP_CONVERT } from "./plans";
import {
  filterName,
  type FormatField,
  type FormatTable,
  type SwitchField,
} from "../formats";
import { builtInReads } from "../formats/registry";

type Shown = Exclude<FormatField, { control: "none" }>;

const byOrder = (a: { order: number }, b: { order: number }) =>
  a.order - b.order;

/** The mark of a control that only the engine reads. */
function EngineOnly() {
  const { t } = useTranslation();
  return (
    <Badge
      component="span"
      color="gray"
      variant="light"
      size="xs"
      radius="sm"
      ml={4}
      style={{ textTransform: "none", flexShrink: 0 }}
    >
      {t("engineOnly")}
    </Badge>
  );
}

/**
 * Any format's block of controls, drawn from its table: sliders and choices
 * top to bottom in their order, then the row of chips. Without the engine
 * (`engine` false) only the fields the built-in encoder reads can be
 * changed; the others are shown disabled and marked as the engine's.
 */
export function FormatPanel({
  table,
  engine = true,
}: {
  table: FormatTable;
  engine?: boolean;
}) {
  const { t } = useTranslation();
  const shown = table.fields.filter((f): f is Shown => f.control !== "none");
  const rows = shown.filter((f) => f.control !== "switch").sort(byOrder);
  const chips = shown
    .filter((f): f is SwitchField => f.control === "switch")
    .sort(byOrder);
  const ref = (f: Shown) => {
    const live = engine || builtInReads(table.option, f.key);
    return {
      group: GROUP_CONVERT,
      name: filterName(table, f),
      type: f.type,
      def: f.def,
      disabled: !live,
      aside: live ? undefined : <EngineOnly />,
    };
  };

  return (
    <Stack gap="md" data-testid={`format-panel-${table.option}`}>
      {rows.map((f) =>
        f.control === "slider" ? (
          <BoundSlider
            key={f.key}
            {...ref(f)}
            label={t(f.label) + (f.suffix ?? "")}
            min={f.min}
            max={f.max}
            step={f.step}
            numberField={f.numberField}
          />
        ) : null,
      )}
      <SimpleGrid cols={{ base: 1, sm: 2 }}>
        {rows.map((f) =>
          f.control === "choice" ? (
            <BoundSelect
              key={f.key}
              {...ref(f)}
              label={t(f.label)}
              choices={f.choices}
            />
          ) : null,
        )}
      </SimpleGrid>
      {chips.length > 0 && (
        <Stack gap={6}>
          <Text size="sm" fw={500}>
            {t("assistiveOptimization")}
          </Text>
          <Group gap="xs">
            {chips.map((f) => (
              <BoundChip key={f.key} {...ref(f)} label={t(f.label)} />
            ))}
          </Group>
        </Stack>
      )}
    </Stack>
  );
}
