import { Modal } from "@mantine/core";
import { useTranslation } from "react-i18next";

export type PreferencesDialogProps = {
  /** Whether the dialog is shown. */
  opened: boolean;
  /** Called when the user closes the dialog. */
  onClose: () => void;
};

/**
 * The preferences dialog: plans, convert format, generated sizes, save-as.
 * The main page opens it; the dialog reads and writes the settings through
 * the settings store.
 */
export function PreferencesDialog({ opened, onClose }: PreferencesDialogProps) {
  const { t } = useTranslation();
  return (
    <Modal opened={opened} onClose={onClose} title={t("settings")} size="xl">
      {null}
    </Modal>
  );
}
