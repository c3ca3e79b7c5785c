import { Anchor, Stack, Text } from "@mantine/core";
import { useTranslation } from "react-i18next";
import { openPluginSettings } from "../frame/navigation";
import i18n from "../i18n";
import { notifyWithAction } from "./notify";

/** Where to set the engine: the settings view's plugin tab. */
export function PluginSettingsLink() {
  const { t } = useTranslation();
  return (
    <Anchor
      component="button"
      type="button"
      size="sm"
      onClick={openPluginSettings}
    >
      {t("openPluginSettings")}
    </Anchor>
  );
}

/** Once per run: some files need the vips engine, and where to set it. */
export function notifyNeedsEngine(): void {
  notifyWithAction(
    <Stack gap={4} align="flex-start">
      <Text size="sm" inherit>
        {i18n.t("needsEngineTip")}
      </Text>
      <PluginSettingsLink />
    </Stack>,
  );
}
