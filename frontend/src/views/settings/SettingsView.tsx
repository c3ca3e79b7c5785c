import { Divider, Group, Stack, Text, Title } from "@mantine/core";
import { useTranslation } from "react-i18next";
import { LanguageSelector } from "./LanguageSelector";
import { ThemeCards } from "./ThemeCards";

/** The settings view: interface language and theme. */
export function SettingsView() {
  const { t } = useTranslation();
  return (
    <div className="brevalo-view">
      <Title order={2}>{t("settings")}</Title>
      <Text c="dimmed" size="sm" mt={4}>
        {t("settingsTip")}
      </Text>
      <Stack gap="lg" mt="xl" maw={720}>
        <Group justify="space-between" wrap="nowrap" gap="xl">
          <div>
            <Text fw={600}>{t("language")}</Text>
            <Text c="dimmed" size="sm">
              {t("languageTip")}
            </Text>
          </div>
          <LanguageSelector />
        </Group>
        <Divider />
        <div>
          <Text fw={600}>{t("theme")}</Text>
          <Text c="dimmed" size="sm">
            {t("themeTip")}
          </Text>
          <ThemeCards />
        </div>
      </Stack>
    </div>
  );
}
