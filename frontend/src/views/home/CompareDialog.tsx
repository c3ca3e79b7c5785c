import { Box, CloseButton, Modal, Tooltip } from "@mantine/core";
import { useState } from "react";
import {
  ReactCompareSlider,
  ReactCompareSliderHandle,
  ReactCompareSliderImage,
} from "react-compare-slider";
import { useTranslation } from "react-i18next";
import { formatBytes, previewUrl, type FileRow } from "../../stores/homeRows";
import { formatScore } from "./LookBadge";

const BEFORE_ALT = "Before image";
const AFTER_ALT =
  "The current browser lacks support for retrieving webp images.";

/** The divider with its two size labels, faded while it is held. */
function Divider({ row, held }: { row: FileRow; held: boolean }) {
  const { t } = useTranslation();
  return (
    <Box className="brevalo-compare-divider">
      <ReactCompareSliderHandle />
      <span
        className="brevalo-compare-label brevalo-compare-before"
        style={{ opacity: held ? 0 : 1 }}
      >
        {t("before")}:{formatBytes(row.size)}
      </span>
      <span
        className="brevalo-compare-label brevalo-compare-after"
        style={{ opacity: held ? 0 : 1 }}
      >
        {t("after")}:{formatBytes(row.compressed)}
        {row.look?.score !== undefined && (
          <>
            {" · "}
            {row.look.target === undefined
              ? t("lookScore", { score: formatScore(row.look.score) })
              : t("lookScoreTarget", {
                  score: formatScore(row.look.score),
                  target: row.look.target,
                })}
          </>
        )}
      </span>
    </Box>
  );
}

/**
 * Source and result of a converted row side by side on a checkerboard,
 * shown once both pictures have loaded (or failed to).
 */
export function CompareDialog({
  row,
  onClose,
}: {
  row: FileRow | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [loaded, setLoaded] = useState(0);
  const [held, setHeld] = useState(false);
  const close = () => {
    setLoaded(0);
    setHeld(false);
    onClose();
  };
  const settle = () => setLoaded((n) => n + 1);
  const shown = loaded >= 2;
  const image = (src: string, alt: string) => (
    <ReactCompareSliderImage
      src={src}
      alt={alt}
      onLoad={settle}
      onError={settle}
      style={{ objectFit: "contain", width: "100%", height: "100%" }}
    />
  );
  return (
    <Modal
      opened={row !== null}
      onClose={close}
      fullScreen
      withCloseButton={false}
      overlayProps={{ blur: 6 }}
      classNames={{
        content: "brevalo-compare-content",
        body: "brevalo-compare-body",
      }}
      aria-label={t("compare")}
    >
      <Tooltip label={t("close")} withArrow>
        <CloseButton
          className="brevalo-compare-close"
          aria-label={t("close")}
          onClick={close}
        />
      </Tooltip>
      {row && (
        <div
          className="brevalo-compare-area"
          style={{
            opacity: shown ? 1 : 0,
            transition: shown ? "opacity 1s ease 0.5s" : "none",
          }}
          onPointerDown={() => setHeld(true)}
          onPointerUp={() => setHeld(false)}
          onPointerCancel={() => setHeld(false)}
          onPointerLeave={() => setHeld(false)}
        >
          <ReactCompareSlider
            style={{ width: "100%", height: "100%" }}
            itemOne={image(previewUrl(row.preview, row.random), BEFORE_ALT)}
            itemTwo={image(
              previewUrl(row.targetPath ?? "", row.crandom),
              AFTER_ALT,
            )}
            handle={<Divider row={row} held={held} />}
          />
        </div>
      )}
    </Modal>
  );
}
