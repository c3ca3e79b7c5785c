import { Group, Tabs, Text, Title } from "@mantine/core";
import { IconPalette, IconPlug } from "@tabler/icons-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router-dom";
import { AppearanceSetting } from "./AppearanceSetting";
import { ProfileSetting } from "./ProfileSetting";

/** The settings view: the engine (plugin tab), language and theme (appearance tab). */
export function SettingsView() {
  const { t } = useTranslation();
  const [params] = useSearchParams();
  const [tab, setTab] = useState<string | null>("general");
  // A link to the plugin tab ("tab=plugin") shows it, whichever was open.
  const wanted = params.get("tab");
  useEffect(() => {
    if (wanted === "plugin") setTab("general");
  }, [wanted, params]);
  return (
    <div className="brevalo-view">
      <Title order={2}>{t("settings")}</Title>
      <Text c="dimmed" size="sm" mt={4}>
        {t("settingsTip")}
      </Text>
      <Tabs value={tab} onChange={setTab} mt="lg">
        <Tabs.List grow>
          <Tabs.Tab value="general">
            <Group gap={8} justify="center" wrap="nowrap">
              <IconPlug size={16} />
              {t("plugin")}
            </Group>
          </Tabs.Tab>
          <Tabs.Tab value="appearance" data-testid="settings-tab-appearance">
            <Group gap={8} justify="center" wrap="nowrap">
              <IconPalette size={16} />
              {t("appearance")}
            </Group>
          </Tabs.Tab>
        </Tabs.List>
        <Tabs.Panel value="general" pt="lg">
          <ProfileSetting />
        </Tabs.Panel>
        <Tabs.Panel value="appearance" pt="lg">
          <AppearanceSetting />
        </Tabs.Panel>
      </Tabs>
    </div>
  );
}
