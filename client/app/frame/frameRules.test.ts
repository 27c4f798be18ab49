import { describe, expect, it } from "vitest";
import { bannerVariant, compareVersions, parseDesktopManifest } from "./version";
import { deepLink, deepLinkPath } from "./openLink";
import { clampFeedWidth, dragMove, startDrag } from "./feedPanel";
import { isMobileBrowser, phoneKind } from "./device";

describe("version comparison", () => {
  it.each([
    ["0.3.0", "0.2.5", 1],
    ["0.2.10", "0.2.9", 1],
    ["0.2.5", "0.2.5", 0],
    ["0.2.4", "0.2.5", -1],
    ["1", "0.9.9", 1],
    ["0.2", "0.2.0", 0],
    ["0.x.1", "0.0.1", 0],
    ["0.2.5.9", "0.2.5", 0],
  ])("%s vs %s → %i", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });

  it.each([
    { manifest: "0.3.0", shell: "0.2.5", expected: { kind: "update", current: "0.2.5" } },
    { manifest: "0.2.5", shell: "0.2.5", expected: null },
    { manifest: "0.2.4", shell: "0.2.5", expected: null },
    { manifest: "0.2.4", shell: null, expected: { kind: "promotion" } },
  ])("banner for manifest $manifest in shell $shell", ({ manifest, shell, expected }) => {
    expect(bannerVariant(manifest, shell)).toEqual(expected);
  });

  it.each([
    [{ version: "0.3.0", downloadUrl: "https://x/d" }, { version: "0.3.0", downloadUrl: "https://x/d" }],
    [{ version: "0.3.0" }, { version: "0.3.0", downloadUrl: undefined }],
    [{ version: 3 }, null],
    [[], null],
    ["0.3.0", null],
  ])("manifest %j", (doc, expected) => {
    expect(parseDesktopManifest(doc)).toEqual(expected);
  });
});

describe("/open deep link", () => {
  it.each([
    [null, "app.kelvari.test", "kelvari://notifications"],
    ["", "app.kelvari.test", "kelvari://notifications"],
    ["event?id=42", "app.kelvari.test", "kelvari://event?id=42"],
    ["/dashboard", "localhost", "kelvari://dashboard"],
    ["kelvari:///game/play?id=7", "localhost", "kelvari://game/play?id=7"],
    ["https://evil.example/x", "localhost", "kelvari://evil.example/x"],
    ["notifications", "staging.kelvari.test", "kelvari-staging://notifications"],
  ])("path %j on %s → %s", (path, host, link) => {
    expect(deepLink(path, host)).toBe(link);
  });

  it("keeps schemes that are not letters only", () => {
    expect(deepLinkPath("a1://x")).toBe("a1://x");
  });
});

describe("feed panel width", () => {
  it.each([
    { width: 1000, windowWidth: 1600, expected: 420 },
    { width: 100, windowWidth: 1600, expected: 320 },
    { width: 360, windowWidth: 1600, expected: 360 },
    { width: 420, windowWidth: 950, expected: 374 }, // 950 − 72 − 4 − 500
    { width: 420, windowWidth: 800, expected: 320 }, // never below the minimum
  ])("$width px in a $windowWidth px window → $expected", ({ width, windowWidth, expected }) => {
    expect(clampFeedWidth(width, windowWidth)).toBe(expected);
  });

  it("the first move only records the start; later moves add the distance", () => {
    let state = startDrag(340);
    const first = dragMove(state, 500, 1600);
    expect(first.width).toBeNull();
    state = first.state;
    expect(dragMove(state, 530, 1600).width).toBe(370);
    expect(dragMove(state, 900, 1600).width).toBe(420);
    expect(dragMove(state, 0, 1600).width).toBe(320);
  });
});

describe("device detection", () => {
  it.each([
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "ios"],
    ["Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)", "ios"],
    ["Mozilla/5.0 (Linux; Android 14; Pixel 8)", "android"],
    ["Opera/9.80 (J2ME/MIDP; Opera Mini/9.80)", "other"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/156.0 Safari/537.36", null],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 Version/17.0 Safari/605.1.15", null],
  ])("%s → %s", (ua, kind) => {
    expect(phoneKind(ua)).toBe(kind);
    expect(isMobileBrowser(ua)).toBe(kind !== null);
  });
});
