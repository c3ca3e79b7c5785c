import {
  ActionIcon,
  Button,
  CloseButton,
  Group,
  Menu,
  TextInput,
  Tooltip,
} from "@mantine/core";
import {
  IconAdjustmentsHorizontal,
  IconCheck,
  IconClipboard,
  IconColumns3,
  IconFilter,
  IconPlayerStop,
  IconRefresh,
  IconSearch,
  IconTrash,
} from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useHomeStore } from "../../stores/context";
import { COLUMN_KEYS, type ColumnKey } from "../../stores/HomeStore";
import { STATUSES, type FileStatus } from "../../stores/homeRows";
import { pasteImage } from "../../stores/paste";
import { STATUS_TEXT, useColumnHeading } from "./columns";

/** One choice of a multiple-choice menu: a tick when chosen. */
function ChoiceItem({
  label,
  chosen,
  onToggle,
}: {
  label: string;
  chosen: boolean;
  onToggle: () => void;
}) {
  return (
    <Menu.Item
      data-chosen={chosen}
      leftSection={
        <IconCheck
          size={14}
          style={{ visibility: chosen ? "visible" : "hidden" }}
        />
      }
      onClick={onToggle}
    >
      {label}
    </Menu.Item>
  );
}

type Choice = {
  key: string;
  label: string;
  chosen: boolean;
  onToggle: () => void;
};

/** A menu button whose menu stays open while choices are ticked. */
function ChoiceMenu({
  label,
  icon,
  choices,
}: {
  label: string;
  icon: ReactNode;
  choices: Choice[];
}) {
  return (
    <Menu closeOnItemClick={false} position="bottom-start" withinPortal>
      <Menu.Target>
        <Button
          variant="default"
          className="brevalo-wide-only brevalo-narrow-plain"
          leftSection={icon}
        >
          {label}
        </Button>
      </Menu.Target>
      <Menu.Dropdown>
        {choices.map(({ key, ...choice }) => (
          <ChoiceItem key={key} {...choice} />
        ))}
      </Menu.Dropdown>
    </Menu>
  );
}

function toggled<T>(list: readonly T[], item: T): T[] {
  return list.includes(item) ? list.filter((x) => x !== item) : [...list, item];
}

/** Search, the two menus and the run's buttons above the table. */
export const HomeToolbar = observer(function HomeToolbar({
  onPreferences,
}: {
  onPreferences: () => void;
}) {
  const { t } = useTranslation();
  const store = useHomeStore();
  const heading = useColumnHeading();
  const hasRows = store.rowCount > 0;

  return (
    <Group gap="xs" wrap="nowrap" className="brevalo-home-toolbar">
      <TextInput
        className="brevalo-home-search"
        placeholder={t("searchfilename")}
        aria-label={t("searchfilename")}
        value={store.table.search}
        onChange={(e) => store.table.setSearch(e.currentTarget.value)}
        leftSection={<IconSearch size={16} />}
        rightSection={
          store.table.search ? (
            <Tooltip label={t("clearSearch")} withArrow>
              <CloseButton
                size="sm"
                aria-label={t("clearSearch")}
                onClick={() => store.table.setSearch("")}
              />
            </Tooltip>
          ) : null
        }
      />
      <ChoiceMenu
        label={t("status")}
        icon={<IconFilter size={16} />}
        choices={STATUSES.map((status: FileStatus) => ({
          key: status,
          label: STATUS_TEXT[status],
          chosen: store.table.statuses.includes(status),
          onToggle: () =>
            store.table.setStatuses(toggled(store.table.statuses, status)),
        }))}
      />
      <ChoiceMenu
        label={t("columns")}
        icon={<IconColumns3 size={16} />}
        choices={COLUMN_KEYS.map((key: ColumnKey) => ({
          key,
          label: capitalised(heading(key)),
          chosen: store.table.columns.includes(key),
          onToggle: () =>
            store.table.setColumns(toggled(store.table.columns, key)),
        }))}
      />
      <Group gap="xs" wrap="nowrap" ml="auto">
        <Tooltip label={t("paste")} withArrow>
          <ActionIcon
            variant="default"
            size="input-sm"
            aria-label={t("paste")}
            onClick={() => void pasteImage(store)}
          >
            <IconClipboard size={18} />
          </ActionIcon>
        </Tooltip>
        <Button
          variant="default"
          className="brevalo-narrow-plain"
          leftSection={<IconAdjustmentsHorizontal size={16} />}
          onClick={onPreferences}
        >
          {t("configuration")}
        </Button>
        <Button
          leftSection={<IconRefresh size={16} />}
          loading={store.running}
          onClick={() => void store.run()}
        >
          {t("optimization")}
        </Button>
        {store.running && hasRows && (
          <Button
            color="red"
            variant="light"
            className="brevalo-narrow-plain"
            leftSection={<IconPlayerStop size={16} />}
            onClick={() => store.stop()}
          >
            {t("stop")}
          </Button>
        )}
        {hasRows && (
          <Button
            variant="default"
            className="brevalo-narrow-plain"
            leftSection={<IconTrash size={16} />}
            onClick={() => store.reset()}
          >
            {t("reset")}
          </Button>
        )}
      </Group>
    </Group>
  );
});

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}
