import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MobileRedirect } from "./MobileRedirect";

const IPHONE = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)";
const ANDROID = "Mozilla/5.0 (Linux; Android 14; Pixel 8)";
const BLACKBERRY = "Mozilla/5.0 (BlackBerry; U; BlackBerry 9900)";
const DESKTOP = "Mozilla/5.0 (X11; Linux x86_64) Chrome/156.0";

function withUserAgent(ua: string) {
  Object.defineProperty(window.navigator, "userAgent", { value: ua, configurable: true });
}

afterEach(() => {
  cleanup();
  sessionStorage.clear();
  delete window.__KELVARI_SHELL__;
});

describe("mobile redirect", () => {
  it.each([
    { name: "desktop browser", ua: DESKTOP, buttons: null },
    { name: "iPhone", ua: IPHONE, buttons: ["Installer via TestFlight"] },
    { name: "Android", ua: ANDROID, buttons: ["Télécharger l’APK Android"] },
    { name: "other phone", ua: BLACKBERRY, buttons: ["iPhone — TestFlight", "Android — APK"] },
  ])("$name", ({ ua, buttons }) => {
    withUserAgent(ua);
    render(<MobileRedirect>frame</MobileRedirect>);
    if (!buttons) {
      expect(screen.getByText("frame")).toBeTruthy();
      return;
    }
    expect(screen.queryByText("frame")).toBeNull();
    expect(screen.getByText("Installez l'app Kelvari sur votre mobile")).toBeTruthy();
    expect(screen.getAllByRole("link").map((a) => a.textContent)).toEqual(buttons);
  });

  it("« Continuer sur le site quand même » shows the frame and is remembered for the session", () => {
    withUserAgent(IPHONE);
    render(<MobileRedirect>frame</MobileRedirect>);
    fireEvent.click(screen.getByRole("button", { name: "Continuer sur le site quand même" }));
    expect(screen.getByText("frame")).toBeTruthy();
    expect(sessionStorage.getItem("kelvari.skipMobileRedirect")).toBe("1");
    cleanup();
    render(<MobileRedirect>frame</MobileRedirect>);
    expect(screen.getByText("frame")).toBeTruthy();
  });

  it("never shows inside the desktop shell", () => {
    withUserAgent(IPHONE);
    window.__KELVARI_SHELL__ = { invoke: async () => null };
    render(<MobileRedirect>frame</MobileRedirect>);
    expect(screen.getByText("frame")).toBeTruthy();
  });
});
