import { Stack, Text } from "@mantine/core";
import { IconPhotoPlus } from "@tabler/icons-react";
import { useTranslation } from "react-i18next";

/** Shown in the table when no row is left to show. */
export function DropZone() {
  const { t } = useTranslation();
  return (
    <Stack
      align="center"
      justify="center"
      gap="sm"
      className="brevalo-drop-zone"
    >
      <IconPhotoPlus size={48} stroke={1.4} aria-hidden />
      <Text size="sm">{t("dragTip")}</Text>
    </Stack>
  );
}
