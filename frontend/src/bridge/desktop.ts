import { errorText, type Transport } from "./transport";

/**
 * The runtime the desktop shell injects before any page script runs; it
 * offers exactly the operations of a transport.
 */
export type DesktopRuntime = Transport;

/** The injected runtime, when the pages run in the desktop window. */
export function desktopRuntime(): DesktopRuntime | undefined {
  if (typeof window === "undefined") return undefined;
  return (window as unknown as { __brevalo?: DesktopRuntime }).__brevalo;
}

/** Calls through the runtime's WebKit message channel. */
export function desktopTransport(runtime: DesktopRuntime): Transport {
  return {
    call: (name, args) =>
      runtime.call(name, args).catch((error: unknown) => {
        throw errorText(error);
      }),
    on: (name, handler, maxCount) => runtime.on(name, handler, maxCount),
    onFileDrop: (handler, useDropTarget) =>
      runtime.onFileDrop(handler, useDropTarget),
    quit: () => runtime.quit(),
    minimise: () => runtime.minimise(),
    maximise: () => runtime.maximise(),
    toggleMaximise: () => runtime.toggleMaximise(),
    isMaximised: () => runtime.isMaximised(),
    fullscreen: () => runtime.fullscreen(),
    unfullscreen: () => runtime.unfullscreen(),
    isFullscreen: () => runtime.isFullscreen(),
    openURL: (url) => runtime.openURL(url),
  };
}
