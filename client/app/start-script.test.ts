import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";

const source = readFileSync(join(__dirname, "start-script.js"), "utf8");

function runStartScript(withShell: boolean) {
  document.documentElement.className = "";
  if (withShell) (window as { __KELVARI_SHELL__?: unknown }).__KELVARI_SHELL__ = { invoke: async () => null };
  // Installs listeners on the shared window; each run adds a set, which cancel identically.
  new Function(source)();
}

afterEach(() => {
  delete (window as { __KELVARI_SHELL__?: unknown }).__KELVARI_SHELL__;
});

describe("page start script", () => {
  runStartScript(false);

  it.each([
    { key: "+", ctrlKey: true, cancelled: true },
    { key: "-", ctrlKey: true, cancelled: true },
    { key: "=", metaKey: true, cancelled: true },
    { key: "0", ctrlKey: true, cancelled: true },
    { key: "a", ctrlKey: true, cancelled: false },
    { key: "+", cancelled: false },
    { key: "1", ctrlKey: true, cancelled: false },
  ])("key $key ctrl=$ctrlKey meta=$metaKey cancelled=$cancelled", ({ cancelled, ...init }) => {
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true, bubbles: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(cancelled);
  });

  it.each([
    { ctrlKey: true, cancelled: true },
    { metaKey: true, cancelled: true },
    { cancelled: false },
  ])("wheel ctrl=$ctrlKey meta=$metaKey cancelled=$cancelled", ({ cancelled, ...init }) => {
    const event = new WheelEvent("wheel", { ...init, deltaY: 10, cancelable: true, bubbles: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(cancelled);
  });

  it.each([
    { withShell: true, hasClass: true },
    { withShell: false, hasClass: false },
  ])("shell present=$withShell marks the root=$hasClass", ({ withShell, hasClass }) => {
    runStartScript(withShell);
    expect(document.documentElement.classList.contains("shell-app")).toBe(hasClass);
  });
});
