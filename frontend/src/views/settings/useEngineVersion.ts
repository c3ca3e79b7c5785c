import { useCallback, useRef, useState } from "react";
import { useConfigStore } from "../../stores/context";

/**
 * The engine version text and a check that asks for it again. Only the
 * answer to the latest check is shown, whatever order the answers come in.
 */
export function useEngineVersion(): [string, () => Promise<void>] {
  const store = useConfigStore();
  const [version, setVersion] = useState("");
  const latest = useRef(0);
  const check = useCallback(async () => {
    const ticket = ++latest.current;
    let text = "";
    try {
      text = await store.engineVersion();
    } catch (err) {
      console.error("cannot check the engine version:", err);
    }
    if (ticket === latest.current) setVersion(text ?? "");
  }, [store]);
  return [version, check];
}
