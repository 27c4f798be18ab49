// The password-reset page never tells whether an account exists.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { demo, withBackendAndBrowser } from "./harness.mjs";

const suite = withBackendAndBrowser();

describe("forgot password", () => {
  for (const email of [demo("employee"), "inconnu@demo.kelvari.test"]) {
    it(`shows the sent state for ${email}`, async () => {
      const page = await suite.browser.newPage();
      await page.goto(`${suite.backend.url}/forgot-password`);
      const send = page.getByRole("button", { name: "Envoyer le lien" });
      assert.equal(await send.isDisabled(), true, "disabled while the field is empty");
      await page.getByLabel("Email").fill(email);
      await send.click();
      await page.getByRole("heading", { name: "Email envoyé !" }).waitFor();
      const text = await page.getByText(/Si un compte existe pour/).textContent();
      assert.equal(text, `Si un compte existe pour ${email}, vous recevrez un lien pour réinitialiser votre mot de passe.`);
      await page.getByRole("link", { name: "Retour à la connexion" }).click();
      await page.waitForURL(/\/login$/);
    });
  }
});
