import {
  ActionIcon,
  Button,
  Group,
  Popover,
  Select,
  Stack,
  Text,
  TextInput,
  Tooltip,
} from "@mantine/core";
import {
  IconAdjustmentsHorizontal,
  IconPencil,
  IconPlus,
  IconX,
} from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { notifyError } from "../notify/notify";
import { useConfigStore } from "../stores/context";
import { checkPlanName } from "./plans";

type NamePanelProps = {
  icon: ReactNode;
  title: string;
  initial: string;
  onSave: (name: string) => Promise<void>;
};

/** An icon button opening a small panel with a name field and a save button. */
function NamePanel({ icon, title, initial, onSave }: NamePanelProps) {
  const { t } = useTranslation();
  const store = useConfigStore();
  const [opened, setOpened] = useState(false);
  const [name, setName] = useState(initial);
  const [busy, setBusy] = useState(false);

  const save = async () => {
    const check = checkPlanName(store.config?.plans, name);
    if (check !== "ok") {
      notifyError(t(check));
      return;
    }
    setBusy(true);
    try {
      await onSave(name.trim());
      setName(initial === "" ? "" : name.trim());
      setOpened(false);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Popover
      opened={opened}
      onChange={setOpened}
      width={280}
      position="bottom-start"
      withArrow
      shadow="md"
      trapFocus
      returnFocus
    >
      <Popover.Target>
        <Tooltip label={title}>
          <ActionIcon
            variant="default"
            size="lg"
            aria-label={title}
            onClick={() => {
              setName(initial);
              setOpened(true);
            }}
          >
            {icon}
          </ActionIcon>
        </Tooltip>
      </Popover.Target>
      <Popover.Dropdown>
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          <Stack gap="sm">
            <Text fw={600} size="sm">
              {title}
            </Text>
            <TextInput
              label={t("name")}
              value={name}
              onChange={(e) => setName(e.currentTarget.value)}
              data-autofocus
            />
            <Button type="submit" loading={busy} disabled={busy}>
              {t("save")}
            </Button>
          </Stack>
        </form>
      </Popover.Dropdown>
    </Popover>
  );
}

/** Plan selector, new, rename, delete (not for the default plan) and reset. */
export const PlanBar = observer(function PlanBar({
  onReset,
}: {
  onReset: () => void;
}) {
  const { t } = useTranslation();
  const store = useConfigStore();
  const plans = store.config?.plans ?? [];
  const active = store.activePlan;
  const index = store.activeIndex;
  const [resetOpened, setResetOpened] = useState(false);
  const [resetting, setResetting] = useState(false);

  const names = [...new Set(plans.map((p) => p.name ?? ""))];

  const reset = async () => {
    setResetting(true);
    try {
      await store.restoreDefaults();
    } finally {
      setResetting(false);
      setResetOpened(false);
      onReset();
    }
  };

  return (
    <Group justify="space-between" wrap="wrap" gap="sm">
      <Group gap="xs" wrap="nowrap">
        <Select
          w={220}
          aria-label={t("configuration")}
          leftSection={<IconAdjustmentsHorizontal size={16} />}
          data={names}
          value={active?.name ?? null}
          allowDeselect={false}
          checkIconPosition="right"
          comboboxProps={{ withinPortal: true }}
          onChange={(name) => {
            const at = plans.findIndex((p) => p.name === name);
            if (at >= 0) void store.switchPlan(at);
          }}
        />
        <NamePanel
          icon={<IconPlus size={18} />}
          title={t("newSettings")}
          initial=""
          onSave={async (name) =>
            store.addPlan(await store.getDefaultPlan(name))
          }
        />
        <NamePanel
          key={`rename-${index}-${active?.name}`}
          icon={<IconPencil size={18} />}
          title={t("rename")}
          initial={active?.name ?? ""}
          onSave={(name) => store.renamePlan(index, name)}
        />
        {active && !active.isDefault && (
          <Tooltip label={t("delete")}>
            <ActionIcon
              color="red"
              variant="filled"
              size="lg"
              aria-label={t("delete")}
              onClick={() => void store.removePlan(index)}
            >
              <IconX size={18} />
            </ActionIcon>
          </Tooltip>
        )}
      </Group>
      <Popover
        opened={resetOpened}
        onChange={setResetOpened}
        width={260}
        position="bottom-end"
        withArrow
        shadow="md"
      >
        <Popover.Target>
          <Button
            variant="light"
            color="red"
            onClick={() => setResetOpened((o) => !o)}
          >
            {t("resotreDefaults")}
          </Button>
        </Popover.Target>
        <Popover.Dropdown data-testid="reset-panel">
          <Stack gap="sm">
            <Text size="sm">{t("resotreDefaultsTip")}</Text>
            <Button
              color="red"
              loading={resetting}
              disabled={resetting}
              onClick={() => void reset()}
            >
              {t("delete")}
            </Button>
          </Stack>
        </Popover.Dropdown>
      </Popover>
    </Group>
  );
});
