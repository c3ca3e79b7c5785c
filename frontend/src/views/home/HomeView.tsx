import { Title } from "@mantine/core";
import { useTranslation } from "react-i18next";

/** The conversion view of the main document. */
export function HomeView() {
  const { t } = useTranslation();
  return (
    <div className="brevalo-view">
      <Title order={2}>{t("conversion")}</Title>
    </div>
  );
}
