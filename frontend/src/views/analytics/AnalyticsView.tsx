import { Text, Title } from "@mantine/core";
import { SavingsHistory } from "./SavingsHistory";
import { when } from "mobx";
import { observer } from "mobx-react-lite";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useShown } from "../../frame/shown";
import { useConfigStore, useStatsStore } from "../../stores/context";
import { formatByteTotal, formatDuration } from "./formats";

type Card = { key: string; picture: string; label: string; value: string };

/**
 * All-time usage totals, always the current ones: fetched once the settings
 * have loaded, when the view is first drawn (hidden, in the main document)
 * and each time it is shown; the store fetches them again after every run.
 * Below them, the savings of the logged runs over time and by format.
 */
export const AnalyticsView = observer(function AnalyticsView() {
  const { t } = useTranslation();
  const configStore = useConfigStore();
  const statsStore = useStatsStore();

  const shown = useShown();
  useEffect(() => {
    // Hidden again: what was fetched stays until the view is next shown.
    if (!shown && statsStore.stats !== null) return;
    return when(
      () => configStore.isInit,
      () => void statsStore.fetch(),
    );
  }, [shown, configStore, statsStore]);

  const stats = statsStore.stats;
  const cards: Card[] = [
    {
      key: "saved",
      picture: "/images/zipfull.svg",
      label: t("saved"),
      value: formatByteTotal(stats?.byteCount),
    },
    {
      key: "count",
      picture: "/images/pic.svg",
      label: t("optimizationCount"),
      value: stats?.imageCount == null ? "" : String(stats.imageCount),
    },
    {
      key: "time",
      picture: "/images/timefull.svg",
      label: t("timeConsuming"),
      value: formatDuration(stats?.timeCount),
    },
  ];

  return (
    <div className="brevalo-view">
      <Title order={2}>{t("statistics")}</Title>
      <Text c="dimmed" size="sm" mt={4}>
        {t("allTime")}
      </Text>
      <div className="brevalo-stat-cards">
        {cards.map((card) => (
          <figure
            key={card.key}
            className="brevalo-stat-card"
            data-testid={`stat-${card.key}`}
          >
            <img
              src={card.picture}
              width={200}
              height={200}
              alt=""
              draggable={false}
            />
            <figcaption className="brevalo-stat-footer">
              <span className="brevalo-stat-label">{card.label}</span>
              <span
                className="brevalo-stat-chip"
                data-testid={`stat-${card.key}-value`}
              >
                {card.value}
              </span>
            </figcaption>
          </figure>
        ))}
      </div>
      <SavingsHistory runs={statsStore.history} />
    </div>
  );
});
