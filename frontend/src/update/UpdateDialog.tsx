import { Accordion, Button, Group, Modal, Text } from "@mantine/core";
import { IconDownload } from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import { useTranslation } from "react-i18next";
import { BrowserOpenURL } from "../bridge";
import { updateStore } from "./updateCheck";

/** Announces a newer version with its first changes and a download button. */
export const UpdateDialog = observer(function UpdateDialog() {
  const { t } = useTranslation();
  const release = updateStore.release;
  return (
    <Modal
      opened={release !== null}
      onClose={() => updateStore.close()}
      title={`\u{1F38A} ${t("newVersion")}`}
      centered
      size="lg"
      radius="lg"
      overlayProps={{ backgroundOpacity: 0.45, blur: 6 }}
      classNames={{ title: "brevalo-update-title" }}
    >
      {release && (
        <>
          <Accordion
            variant="separated"
            radius="md"
            defaultValue="0"
            chevronPosition="right"
          >
            {release.notes.map((note, index) => (
              <Accordion.Item key={index} value={String(index)}>
                <Accordion.Control>
                  <Text fw={600} size="sm">
                    {note.type}
                  </Text>
                </Accordion.Control>
                <Accordion.Panel>
                  <Text size="sm" style={{ whiteSpace: "pre-line" }}>
                    {note.text}
                  </Text>
                </Accordion.Panel>
              </Accordion.Item>
            ))}
          </Accordion>
          <Group justify="flex-end" mt="lg">
            <Button
              leftSection={<IconDownload size={16} />}
              disabled={!release.link}
              onClick={() => BrowserOpenURL(release.link)}
            >
              {t("goDownload")}
            </Button>
          </Group>
        </>
      )}
    </Modal>
  );
});
