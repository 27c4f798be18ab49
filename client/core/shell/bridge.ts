// The page side of the desktop shell's native bridge. The shell injects one global object
// before any page script runs; in an ordinary browser it is absent and these calls fall back
// to what a web page can do by itself.

export interface ShellBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __KELVARI_SHELL__?: ShellBridge;
  }
}

function bridge(): ShellBridge | undefined {
  if (typeof window === "undefined") return undefined;
  const candidate = window.__KELVARI_SHELL__;
  return candidate && typeof candidate.invoke === "function" ? candidate : undefined;
}

/** True inside the desktop window. */
export function isShellPresent(): boolean {
  return bridge() !== undefined;
}

/**
 * Shows `count` on the application icon (0 clears it). Outside the shell nothing happens;
 * a refusal by the shell is ignored, the badge is only a hint.
 */
export async function setBadgeCount(count: number): Promise<void> {
  const shell = bridge();
  if (!shell) return;
  try {
    await shell.invoke("set_badge_count", { count });
  } catch {
    // The badge is cosmetic: an invalid count or a closed window must not disturb the page.
  }
}

/** The desktop application's version, or null outside the shell. Fails when the shell refuses. */
export async function getAppVersion(): Promise<string | null> {
  const shell = bridge();
  if (!shell) return null;
  const version = await shell.invoke("app_version", {});
  if (typeof version !== "string" || version === "") {
    throw new Error("The shell returned no application version");
  }
  return version;
}

/**
 * Opens a web, mail or telephone address outside the app: in the system's handler from the
 * desktop window, in a new browser tab on the website.
 */
export async function openExternal(url: string): Promise<void> {
  const shell = bridge();
  if (shell) {
    await shell.invoke("open_url", { url });
    return;
  }
  window.open(url, "_blank", "noopener");
}
