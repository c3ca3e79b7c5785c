import { Badge, Tooltip } from "@mantine/core";
import { useTranslation } from "react-i18next";
import type { FileRow } from "../../stores/homeRows";

type Look = NonNullable<FileRow["look"]>;

/** A score as shown: one decimal. */
export const formatScore = (score: number) => score.toFixed(1);

/** The look's sentence: format, quality, score and target as far as known. */
export function useLookText() {
  const { t } = useTranslation();
  return (look: Look) =>
    look.score === undefined
      ? t("lookWritten", {
          format: look.format.toUpperCase(),
          quality: look.quality,
        })
      : t("lookWrittenScore", {
          format: look.format.toUpperCase(),
          quality: look.quality,
          score: formatScore(look.score),
          target: look.target ?? "",
        });
}

/**
 * Beside a done row's status when its quality was searched for a look (or
 * its format chosen): the quality found, and the score in its tooltip.
 */
export function LookBadge({ look }: { look: Look }) {
  const { t } = useTranslation();
  const sentence = useLookText();
  return (
    <Tooltip label={sentence(look)} withArrow multiline maw={320}>
      <Badge
        color="teal"
        variant="light"
        tt="none"
        mt={4}
        radius="md"
        data-testid="look-badge"
      >
        {t("lookQuality", {
          format: look.format.toUpperCase(),
          quality: look.quality,
        })}
      </Badge>
    </Tooltip>
  );
}
