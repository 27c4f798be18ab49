// Sign-in, session and the guard's screens against the real backend and the demo organisation.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { DEMO_PASSWORD, demo, screenshot, signIn, withBackendAndBrowser } from "./harness.mjs";

const suite = withBackendAndBrowser();

// Each case has a browser context of its own, so it starts signed out.
const freshPage = () => suite.browser.newPage();

describe("sign-in", () => {
  it("an employee reaches the dashboard with the sidebar, and a reload keeps the session", async () => {
    const page = await freshPage();
    await page.goto(`${suite.backend.url}/`);
    await page.waitForURL(/\/login$/);
    await screenshot(page, "login");
    await signIn(page, suite.backend.url, demo("employee"));
    await page.waitForURL(/\/dashboard$/);
    const nav = page.getByRole("navigation", { name: "Navigation principale" });
    for (const label of ["Voda", "Events", "Jeux", "Pronos", "Défis"]) await nav.getByRole("link", { name: label }).waitFor();
    assert.equal(await nav.getByRole("link", { name: "Voda" }).getAttribute("aria-current"), "page");
    // An ordinary employee has no manager switch.
    assert.equal(await nav.getByRole("button", { name: "Manager" }).count(), 0);

    await page.reload();
    await nav.getByRole("link", { name: "Voda" }).waitFor();
    assert.match(page.url(), /\/dashboard$/);
    // The start page sends a signed-in account to the dashboard.
    await page.goto(`${suite.backend.url}/`);
    await page.waitForURL(/\/dashboard$/);
  });

  it("shows the error table's message for a wrong password and an unknown address", async () => {
    const cases = [
      { email: demo("employee"), password: "not-the-password", message: "Email ou mot de passe incorrect." },
      { email: "nobody@demo.kelvari.test", password: "whatever-123", messages: ["Aucun compte avec cet email.", "Email ou mot de passe incorrect."] },
    ];
    const page = await freshPage();
    for (const c of cases) {
      await signIn(page, suite.backend.url, c.email, c.password);
      const alert = page.getByRole("alert");
      await alert.waitFor();
      const text = (await alert.textContent())?.trim();
      if (c.message) assert.equal(text, c.message);
      else assert.ok(c.messages.includes(text), `unexpected message ${text}`);
      assert.match(page.url(), /\/login$/);
      // The form keeps what was typed.
      assert.equal(await page.getByLabel("Email").inputValue(), c.email);
    }
  });

  it("an account without organisation sees « Accès impossible » and goes back to sign-in", async () => {
    const page = await freshPage();
    await signIn(page, suite.backend.url, demo("noorg"));
    await page.waitForURL(/\/dashboard$/);
    await page.getByRole("heading", { name: "Accès impossible" }).waitFor();
    await page
      .getByText("Vous n'êtes pas encore assigné à une organisation. Contactez votre administrateur.", { exact: true })
      .waitFor();
    await screenshot(page, "acces-impossible");
    await page.getByRole("button", { name: "Retour à la connexion" }).click();
    await page.waitForURL(/\/login$/);
    // Signed out for real: the start page now leads to sign-in.
    await page.goto(`${suite.backend.url}/`);
    await page.waitForURL(/\/login$/);
  });
});

describe("the sign-in keyboard road, typed key by key", () => {
  const focused = (page) =>
    page.evaluate(() => {
      const el = document.activeElement;
      return el?.id || el?.textContent?.trim() || el?.tagName;
    });

  it("Tab goes Email → Mot de passe → Se connecter → the links; Enter in the password field signs in", async () => {
    const page = await freshPage();
    await page.goto(`${suite.backend.url}/login`);
    await page.getByLabel("Email").waitFor();
    assert.equal(await focused(page), "login-email", "the e-mail field has the focus at start");
    await page.keyboard.type(demo("employee"));
    const order = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Tab");
      order.push(await focused(page));
    }
    assert.deepEqual(order, ["login-password", "Se connecter", "Oublié ?", "Mot de passe oublié ?"]);
    for (let i = 0; i < 3; i++) await page.keyboard.press("Shift+Tab");
    assert.equal(await focused(page), "login-password");
    await page.keyboard.type(DEMO_PASSWORD);
    await page.keyboard.press("Enter");
    await page.waitForURL(/\/dashboard$/);

    // Signed in, /login has nothing to offer: it goes on to the dashboard.
    await page.goto(`${suite.backend.url}/login`);
    await page.waitForURL(/\/dashboard$/);

    // Escape closes the bell's list and gives the focus back to the bell.
    const bell = page.getByRole("button", { name: /^Notifications/ });
    await bell.click();
    const list = page.getByRole("dialog", { name: "Notifications" });
    await list.waitFor();
    await page.keyboard.press("Escape");
    await list.waitFor({ state: "detached" });
    assert.match(await page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? ""), /^Notifications/);
  });

  it("Enter in the e-mail field submits too", async () => {
    const page = await freshPage();
    await page.goto(`${suite.backend.url}/login`);
    await page.getByLabel("Email").waitFor();
    await page.keyboard.type(demo("employee"));
    await page.keyboard.press("Tab");
    await page.keyboard.type(DEMO_PASSWORD);
    await page.keyboard.press("Shift+Tab");
    assert.equal(await focused(page), "login-email");
    await page.keyboard.press("Enter");
    await page.waitForURL(/\/dashboard$/);
  });
});
