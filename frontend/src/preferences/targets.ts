/** The target choices of the convert-format tab, in the order offered. */
export type TargetChoice = {
  value: string;
  /** A locale key, or the text itself. */
  label: string;
  translate?: boolean;
  /** Only the external engine writes it. */
  engine: boolean;
};

export const TARGETS: readonly TargetChoice[] = [
  { value: "originType", label: "originType", translate: true, engine: true },
  { value: "webp", label: "WebP", engine: false },
  { value: "jpg", label: "JPEG", engine: false },
  { value: "png", label: "PNG", engine: false },
  { value: "gif", label: "GIF", engine: true },
  { value: "tiff", label: "TIFF", engine: true },
  { value: "heif", label: "HEIF", engine: true },
  { value: "avif", label: "AVIF", engine: false },
  { value: "jp2", label: "JP2K", engine: true },
];

export const needsEngine = (value: string | undefined) =>
  TARGETS.find((c) => c.value === value)?.engine ?? false;
