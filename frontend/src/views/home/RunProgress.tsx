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

/** How often the progress is drawn again while a run lasts, in ms. */
const SAMPLE_MS = 250;

/**
 * While a run lasts: how many files finished, of how many, and for how long.
 * The counts are read a few times a second rather than observed: a run of
 * thousands of small files changes them every frame.
 */
export const RunProgress = observer(function RunProgress() {
  const { t } = useTranslation();
  const store = useHomeStore();
  const running = store.running;
  const [sample, setSample] = useState({ now: Date.now(), done: 0, total: 0 });
  useEffect(() => {
    if (!running) return;
    const read = () =>
      setSample({
        now: Date.now(),
        done: store.runFinished,
        total: store.runTotal,
      });
    read();
    const timer = setInterval(read, SAMPLE_MS);
    return () => clearInterval(timer);
  }, [running, store]);
  if (!running) return <div className="brevalo-run-progress" />;
  const { now, total } = sample;
  const done = Math.min(sample.done, total);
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
