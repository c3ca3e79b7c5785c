import {
  ActionIcon,
  Button,
  Group,
  Select,
  Stack,
  Text,
  TextInput,
  Tooltip,
} from "@mantine/core";
import { IconPlus, IconTrash } from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import { useTranslation } from "react-i18next";
import type { SizeEntry } from "../bridge/types";
import { useFilter } from "./BoundControls";
import { GROUP_SIZE } from "./plans";

const STRATEGIES = [
  { value: "0", key: "fill" },
  { value: "1", key: "fit" },
  { value: "2", key: "smartCrop" },
];

/** A whole number shows itself; anything else shows an empty field. */
const shown = (n: unknown) =>
  typeof n === "number" && Number.isInteger(n) ? String(n) : "";

/** The field's text as a number: empty is 0, not a number is NaN (JSON null). */
const typed = (text: string) => (text.trim() === "" ? 0 : Number(text));

/** Extra sizes: add, width and height, strategy, delete. Every change stores the whole list. */
export const SizeList = observer(function SizeList() {
  const { t } = useTranslation();
  const [value, store] = useFilter({
    group: GROUP_SIZE,
    name: "sizes",
    type: "json",
    def: [],
  });
  const sizes: SizeEntry[] = Array.isArray(value) ? (value as SizeEntry[]) : [];
  const save = (next: SizeEntry[]) =>
    store(
      next.map((s) => ({
        width: s.width,
        height: s.height,
        strategy: s.strategy,
      })),
    );
  const edit = (index: number, change: Partial<SizeEntry>) =>
    save(sizes.map((s, i) => (i === index ? { ...s, ...change } : s)));

  return (
    <Stack gap="md">
      <Group justify="space-between" wrap="nowrap" align="flex-start">
        <div>
          <Text fw={600}>{t("resizing")}</Text>
          <Text c="dimmed" size="sm">
            {t("resizeTip")}
          </Text>
        </div>
        <Button
          variant="light"
          leftSection={<IconPlus size={16} />}
          style={{ flexShrink: 0 }}
          onClick={() =>
            save([
              ...sizes,
              { width: undefined, height: undefined, strategy: 0 },
            ])
          }
        >
          {t("addsize")}
        </Button>
      </Group>
      {sizes.map((size, i) => (
        <Group key={i} gap="sm" wrap="nowrap" data-testid="size-line">
          <TextInput
            flex={1}
            miw={80}
            placeholder={t("width")}
            aria-label={t("width")}
            value={shown(size.width)}
            onChange={(e) => edit(i, { width: typed(e.currentTarget.value) })}
          />
          <TextInput
            flex={1}
            miw={80}
            placeholder={t("height")}
            aria-label={t("height")}
            value={shown(size.height)}
            onChange={(e) => edit(i, { height: typed(e.currentTarget.value) })}
          />
          <Select
            w={150}
            aria-label={t("resizing")}
            data={STRATEGIES.map((s) => ({ value: s.value, label: t(s.key) }))}
            value={String(size.strategy ?? 0)}
            allowDeselect={false}
            comboboxProps={{ withinPortal: true }}
            onChange={(v) => v !== null && edit(i, { strategy: Number(v) })}
          />
          <Tooltip label={t("removeSize")}>
            <ActionIcon
              variant="subtle"
              color="red"
              size="lg"
              aria-label={t("removeSize")}
              onClick={() => save(sizes.filter((_, j) => j !== i))}
            >
              <IconTrash size={18} />
            </ActionIcon>
          </Tooltip>
        </Group>
      ))}
    </Stack>
  );
});
