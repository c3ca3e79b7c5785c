import { Group, Progress, Text } from "@mantine/core";
import { observer } from "mobx-react-lite";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useHomeStore } from "../../stores/context";

/** Minutes and seconds, "m:ss". */
export function elapsedText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** While a run lasts: how many files finished, of how many, and for how long. */
export const RunProgress = observer(function RunProgress() {
  const { t } = useTranslation();
  const store = useHomeStore();
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    if (!store.running) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [store.running]);
  if (!store.running) return <div className="brevalo-run-progress" />;
  const total = store.runTotal;
  const done = Math.min(store.runFinished, total);
  return (
    <Group
      gap="sm"
      wrap="nowrap"
      className="brevalo-run-progress"
      role="status"
      aria-label={t("converting")}
    >
      <Progress
        value={total ? (done / total) * 100 : 0}
        size="sm"
        style={{ flex: 1 }}
        animated={total === 0}
      />
      <Text size="xs" c="dimmed" className="brevalo-run-count">
        {done} / {total}
      </Text>
      <Text size="xs" c="dimmed">
        {elapsedText(Math.max(now, store.runStartedAt) - store.runStartedAt)}
      </Text>
    </Group>
  );
});
