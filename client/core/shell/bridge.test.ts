import { afterEach, describe, expect, it, vi } from "vitest";
import { getAppVersion, isShellPresent, openExternal, setBadgeCount } from "./bridge";

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

function installShell(invoke: Invoke) {
  const spy = vi.fn(invoke);
  window.__KELVARI_SHELL__ = { invoke: spy };
  return spy;
}

afterEach(() => {
  delete window.__KELVARI_SHELL__;
});

describe("shell bridge", () => {
  it("is absent in an ordinary browser", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    expect(isShellPresent()).toBe(false);
    await expect(setBadgeCount(3)).resolves.toBeUndefined();
    await expect(getAppVersion()).resolves.toBeNull();
    await openExternal("https://example.com/download");
    expect(open).toHaveBeenCalledWith("https://example.com/download", "_blank", "noopener");
  });

  it.each([
    { name: "badge", call: () => setBadgeCount(7), command: "set_badge_count", args: { count: 7 } },
    { name: "version", call: () => getAppVersion(), command: "app_version", args: {} },
    {
      name: "open",
      call: () => openExternal("mailto:a@b.c"),
      command: "open_url",
      args: { url: "mailto:a@b.c" },
    },
  ])("$name sends $command", async ({ call, command, args }) => {
    const invoke = installShell(async () => "0.2.5");
    expect(isShellPresent()).toBe(true);
    await call();
    expect(invoke).toHaveBeenCalledWith(command, args);
  });

  it("ignores a refused badge update", async () => {
    installShell(async () => {
      throw new Error("invalid args `count` for command `set_badge_count`: negative");
    });
    await expect(setBadgeCount(-1)).resolves.toBeUndefined();
  });

  it.each([
    { answer: "0.2.5", expected: "0.2.5" },
    { answer: "", error: true },
    { answer: 42, error: true },
  ])("version answer $answer", async ({ answer, expected, error }) => {
    installShell(async () => answer);
    if (error) await expect(getAppVersion()).rejects.toThrow();
    else await expect(getAppVersion()).resolves.toBe(expected);
  });
});
