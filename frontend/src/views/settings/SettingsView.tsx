import { Group, Tabs, Text, Title } from "@mantine/core";
import { IconPalette, IconPlug } from "@tabler/icons-react";
import { useTranslation } from "react-i18next";
import { AppearanceSetting } from "./AppearanceSetting";
import { ProfileSetting } from "./ProfileSetting";

/** The settings view: the engine (plugin tab), language and theme (appearance tab). */
export function SettingsView() {
  const { t } = useTranslation();
  return (
    <div className="brevalo-view">
      <Title order={2}>{t("settings")}</Title>
      <Text c="dimmed" size="sm" mt={4}>
        {t("settingsTip")}
      </Text>
      <Tabs defaultValue="general" mt="lg">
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
