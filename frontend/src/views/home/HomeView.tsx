import { Button, Title } from "@mantine/core";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { PreferencesDialog } from "../../preferences/PreferencesDialog";

/** The conversion view of the main document. */
export function HomeView() {
  const { t } = useTranslation();
  const [preferences, setPreferences] = useState(false);
  return (
    <div className="brevalo-view">
      <Title order={2}>{t("conversion")}</Title>
      <Button mt="md" variant="light" onClick={() => setPreferences(true)}>
        {t("configuration")}
      </Button>
      <PreferencesDialog
        opened={preferences}
        onClose={() => setPreferences(false)}
      />
    </div>
  );
}
