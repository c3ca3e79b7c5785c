/**
 * What the bridge needs from the way it reaches the backend: the desktop
 * window's injected runtime, or brevalo-serve over HTTP.
 */
export type DropHandler = (x: number, y: number, paths: string[]) => void;

export interface Transport {
  /** Resolves with the result (null for none); rejects with the error text. */
  call(name: string, args: unknown[]): Promise<unknown>;
  /** Subscribes; maxCount > 0 limits the deliveries. Returns unsubscribe. */
  on(name: string, handler: (data: any) => void, maxCount: number): () => void;
  onFileDrop(handler: DropHandler, useDropTarget: boolean): void;
  quit(): void;
  minimise(): void;
  maximise(): void;
  toggleMaximise(): void;
  isMaximised(): Promise<boolean>;
  fullscreen(): void;
  unfullscreen(): void;
  isFullscreen(): Promise<boolean>;
  openURL(url: string): void;
}

/** The error text of whatever a failed operation threw. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
