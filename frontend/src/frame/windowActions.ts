import {
  WindowIsMaximised,
  WindowMaximise,
  WindowToggleMaximise,
} from "../bridge";

/** The green button and a double click on the top strip: restore a maximised window, else maximise. */
export async function maximiseAction(): Promise<void> {
  try {
    if (await WindowIsMaximised()) WindowToggleMaximise();
    else WindowMaximise();
  } catch (err) {
    console.error("cannot maximise the window:", err);
  }
}
