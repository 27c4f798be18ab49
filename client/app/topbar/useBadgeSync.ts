import { useEffect } from "react";
import { setBadgeCount } from "../../core/shell/bridge";

/** Hands every change of the unread count to the desktop shell's badge (nothing outside it). */
export function useBadgeSync(count: number, ready: boolean) {
  useEffect(() => {
    if (ready) void setBadgeCount(count);
  }, [count, ready]);
}
