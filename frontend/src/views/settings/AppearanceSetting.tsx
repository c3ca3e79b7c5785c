import { Divider, Group, Stack, Text } from "@mantine/core";
import { useTranslation } from "react-i18next";
import { LanguageSelector } from "./LanguageSelector";
import { ThemeCards } from "./ThemeCards";

/** Interface language and theme. */
export function AppearanceSetting() {
  const { t } = useTranslation();
  return (
    <Stack gap="lg" maw={720}>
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
  );
}
