import { BarChart } from "@mantine/charts";
import { Table, Text, Title } from "@mantine/core";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { LoggedRun } from "../../bridge";
import { formatByteTotal } from "./formats";
import { savingsSeries } from "./history";

const COLORS = [
  "blue.6",
  "teal.6",
  "grape.6",
  "orange.6",
  "pink.6",
  "cyan.6",
  "lime.6",
  "indigo.6",
];

function dateFormat(language: string, unit: "day" | "week") {
  const options: Intl.DateTimeFormatOptions =
    unit === "day"
      ? { month: "short", day: "numeric" }
      : { year: "2-digit", month: "short", day: "numeric" };
  try {
    return new Intl.DateTimeFormat(language.replace("_", "-"), options);
  } catch {
    return new Intl.DateTimeFormat(undefined, options);
  }
}

/**
 * The run log drawn: bytes saved per day (or week), stacked by output
 * format, and each format's files and savings. Nothing is drawn before the
 * log has been fetched.
 */
export function SavingsHistory({ runs }: { runs: LoggedRun[] | null }) {
  const { t, i18n } = useTranslation();
  const series = useMemo(() => savingsSeries(runs ?? []), [runs]);
  if (runs === null) return null;

  const title = t(series.unit === "week" ? "savingsPerWeek" : "savingsPerDay");
  if (series.points.length === 0) {
    return (
      <section className="brevalo-history">
        <Title order={3}>{title}</Title>
        <Text c="dimmed" size="sm">
          {t("noHistory")}
        </Text>
      </section>
    );
  }

  const format = dateFormat(i18n.language, series.unit);
  const data = series.points.map((point) => ({
    ...point,
    period: format.format(new Date(point.start)),
  }));
  return (
    <section className="brevalo-history">
      <Title order={3}>{title}</Title>
      <figure className="brevalo-history-chart" aria-label={title}>
        <BarChart
          h={200}
          data={data}
          dataKey="period"
          type="stacked"
          withLegend
          valueFormatter={formatByteTotal}
          yAxisProps={{ width: 80 }}
          series={series.formats.map((f, i) => ({
            name: f.format,
            label: f.format.toUpperCase(),
            color: COLORS[i % COLORS.length],
          }))}
        />
      </figure>
      <Title order={3}>{t("savingsByFormat")}</Title>
      <Table
        className="brevalo-history-formats"
        aria-label={t("savingsByFormat")}
        withTableBorder
      >
        <Table.Thead>
          <Table.Tr>
            <Table.Th>{t("historyFormat")}</Table.Th>
            <Table.Th>{t("historyFiles")}</Table.Th>
            <Table.Th>{t("saved")}</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {series.formats.map((f) => (
            <Table.Tr key={f.format}>
              <Table.Td>{f.format.toUpperCase()}</Table.Td>
              <Table.Td>{f.files}</Table.Td>
              <Table.Td>{formatByteTotal(f.saved)}</Table.Td>
            </Table.Tr>
          ))}
        </Table.Tbody>
      </Table>
    </section>
  );
}
