import {
  ActionIcon,
  Badge,
  Button,
  Code,
  CopyButton,
  Group,
  Stack,
  Text,
  TextInput,
  Tooltip,
} from "@mantine/core";
import { IconCheck, IconCopy, IconUpload } from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useConfigStore } from "../../stores/context";
import { useEngineVersion } from "./useEngineVersion";

/** The install command for the engine, by operating system. */
function installHint(os: string): { key: string; command: string } {
  return os === "darwin"
    ? { key: "installlibvips", command: "brew install vips" }
    : { key: "installlibvipsLinux", command: "sudo apt install libvips-tools" };
}

/** The example in the engine path field, by operating system. */
function pathTipKey(os: string): string {
  return os === "darwin" ? "libvipsTip" : "libvipsTipLinux";
}

function InstallHint({ os }: { os: string }) {
  const { t } = useTranslation();
  const { key, command } = installHint(os);
  return (
    <Stack gap={6} data-testid="install-hint">
      <Text size="sm">{t(key)}</Text>
      <Group gap="xs" wrap="nowrap">
        <Code block style={{ flex: 1 }}>
          $ {command}
        </Code>
        <CopyButton value={command}>
          {({ copied, copy }) => (
            <Tooltip label={t(copied ? "copied" : "copy")}>
              <ActionIcon
                variant="subtle"
                size="lg"
                aria-label={t("copy")}
                onClick={copy}
              >
                {copied ? <IconCheck size={18} /> : <IconCopy size={18} />}
              </ActionIcon>
            </Tooltip>
          )}
        </CopyButton>
      </Group>
    </Stack>
  );
}

/** Engine path with its version, the install hint and the reset of all settings. */
export const ProfileSetting = observer(function ProfileSetting() {
  const { t } = useTranslation();
  const store = useConfigStore();
  const [path, setPath] = useState("");
  const [os, setOs] = useState<string | null>(null);
  const [version, checkVersion] = useEngineVersion();
  const loaded = useRef(false);

  useEffect(() => {
    store
      .operatingSystem()
      .then(setOs, (err) =>
        console.error("cannot ask for the operating system:", err),
      );
  }, []);

  useEffect(() => {
    if (!store.isInit || loaded.current) return;
    loaded.current = true;
    setPath(store.config?.libvipscmdpath ?? "");
    void checkVersion();
  }, [store.isInit, store.config, checkVersion]);

  const storePath = async (next: string) => {
    setPath(next);
    store.setBackendConfig("libvipscmdpath", next);
    await store.commitBackendConfig();
    await checkVersion();
  };

  const pick = async () => {
    try {
      await storePath(await store.chooseEnginePath());
    } catch (err) {
      console.error("cannot choose the engine:", err);
    }
  };

  const reset = async () => {
    await store.restoreDefaults();
    await checkVersion();
    setPath(store.config?.libvipscmdpath ?? "");
  };

  const hint = os === "darwin" || (os !== null && version === "");

  return (
    <Stack gap="lg" maw={720}>
      <TextInput
        label={t("libvips")}
        placeholder={os === null ? undefined : t(pathTipKey(os))}
        value={path}
        onChange={(e) => void storePath(e.currentTarget.value)}
        leftSectionWidth={
          version ? Math.min(200, 24 + version.length * 7) : undefined
        }
        leftSection={
          version ? (
            <Badge
              color="green"
              variant="light"
              radius="sm"
              data-testid="engine-version"
              style={{ textTransform: "none", maxWidth: 190 }}
            >
              {version}
            </Badge>
          ) : undefined
        }
        rightSection={
          <Tooltip label={t("chooseFile")}>
            <ActionIcon
              variant="subtle"
              aria-label={t("chooseFile")}
              onClick={() => void pick()}
            >
              <IconUpload size={18} />
            </ActionIcon>
          </Tooltip>
        }
      />
      {hint && os !== null && <InstallHint os={os} />}
      <Group>
        <Button variant="light" color="red" onClick={() => void reset()}>
          {t("resotreDefaults")}
        </Button>
      </Group>
    </Stack>
  );
});
