import {
  Badge,
  Box,
  Button,
  Group,
  Overlay,
  Select,
  Stack,
  Tabs,
} from "@mantine/core";
import { observer } from "mobx-react-lite";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { PANEL_FORMATS } from "../formats";
import {
  builtInWrites,
  LOSSLESS_TARGETS,
  settingRow,
} from "../formats/registry";
import { FormatPanel } from "./FormatPanel";
import { LookChoice } from "./LookChoice";
import { useConfigStore } from "../stores/context";
import {
  BoundCheckbox,
  BoundSlider,
  settingRef,
  useFilter,
} from "./BoundControls";
import { GROUP_CONVERT } from "./plans";
import { BEST_FORMAT, needsEngine, TARGETS } from "./targets";

const SETTINGS_ROUTE = "/settings";

/** The format tab a target opens: its own, or WebP for "originType" or none. */
function tabFor(target: string | undefined): string {
  return (
    PANEL_FORMATS.find((f) => f.tab!.target === target)?.tab!.target ?? "webp"
  );
}

const LibvipsChip = () => (
  <Badge
    color="gray"
    variant="light"
    size="sm"
    radius="sm"
    style={{ flexShrink: 0, textTransform: "none" }}
  >
    Libvips
  </Badge>
);

/** Target, built-in quality and lossless, and the per-format blocks. */
export const ConvertFormatTab = observer(function ConvertFormatTab({
  onLeave,
}: {
  onLeave: () => void;
}) {
  const { t } = useTranslation();
  const store = useConfigStore();
  const navigate = useNavigate();
  const [target, setTarget] = useFilter(settingRef(GROUP_CONVERT, "target"));
  const [qualityMin, qualityMax] = settingRow("quality").range!;
  const noEngine = !store.config?.libvipscmdpath;
  const shownTarget = store.config?.target;
  const [tab, setTab] = useState(() => tabFor(shownTarget));
  useEffect(() => setTab(tabFor(shownTarget)), [shownTarget]);

  const toSettings = () => {
    onLeave();
    navigate(SETTINGS_ROUTE);
  };

  return (
    <Stack gap="lg">
      <Select
        label={t("target")}
        // "Best format" is searched by the built-in encoders only.
        data={TARGETS.filter((c) => noEngine || c.value !== BEST_FORMAT).map(
          (c) => ({
            value: c.value,
            label: c.translate ? t(c.label) : c.label,
          }),
        )}
        value={String(target)}
        allowDeselect={false}
        checkIconPosition="right"
        comboboxProps={{ withinPortal: true }}
        leftSection={needsEngine(String(target)) ? <LibvipsChip /> : undefined}
        leftSectionWidth={needsEngine(String(target)) ? 72 : undefined}
        renderOption={({ option }) => {
          const engine = needsEngine(option.value);
          return (
            <Group gap="xs" wrap="nowrap" w="100%">
              {engine && <LibvipsChip />}
              <span style={{ flex: 1 }}>{option.label}</span>
              {engine && noEngine && (
                <Badge
                  component="span"
                  variant="outline"
                  size="sm"
                  style={{
                    cursor: "pointer",
                    flexShrink: 0,
                    textTransform: "none",
                  }}
                  onMouseDown={(e) => {
                    e.preventDefault();
                    e.stopPropagation();
                  }}
                  onClick={(e) => {
                    e.preventDefault();
                    e.stopPropagation();
                    toSettings();
                  }}
                >
                  {t("toSettings")}
                </Badge>
              )}
            </Group>
          );
        }}
        onChange={(v) => {
          if (v === null) return;
          setTarget(v);
        }}
      />
      {noEngine && (
        <Group
          align="flex-end"
          gap="xl"
          wrap="wrap"
          data-testid="builtin-quality"
        >
          <Box flex={1} miw={220}>
            <BoundSlider
              {...settingRef(GROUP_CONVERT, "quality")}
              label={t("Quality")}
              min={qualityMin}
              max={qualityMax}
            />
          </Box>
          {LOSSLESS_TARGETS.includes(String(target)) && (
            <BoundCheckbox
              {...settingRef(GROUP_CONVERT, "lossless")}
              label={t("losslessMode")}
            />
          )}
        </Group>
      )}
      <LookChoice engine={!noEngine} target={String(target)} />
      <Box data-testid="format-blocks">
        <Tabs
          orientation="vertical"
          value={tab}
          onChange={(v) => v && setTab(v)}
          variant="pills"
          color="green"
        >
          <Tabs.List>
            {PANEL_FORMATS.map((f) => (
              <Tabs.Tab
                key={f.option}
                value={f.tab!.target}
                disabled={
                  shownTarget !== f.tab!.target &&
                  shownTarget !== "originType" &&
                  shownTarget !== BEST_FORMAT
                }
              >
                {f.tab!.title}
              </Tabs.Tab>
            ))}
          </Tabs.List>
          {PANEL_FORMATS.map((f) => (
            <Tabs.Panel key={f.option} value={f.tab!.target} pl="lg">
              <Box pos="relative">
                <FormatPanel table={f} engine={!noEngine} />
                {noEngine && !builtInWrites(f.tab!.target) && (
                  <Overlay
                    backgroundOpacity={0.35}
                    blur={2}
                    center
                    radius="md"
                    zIndex={5}
                  >
                    <Button onClick={toSettings}>{t("needlibvips")}</Button>
                  </Overlay>
                )}
              </Box>
            </Tabs.Panel>
          ))}
        </Tabs>
      </Box>
    </Stack>
  );
});
