import { describe, expect, it } from "vitest";
import { isUnknownAccount, loginErrorMessage } from "./messages";

describe("sign-in error messages", () => {
  it.each([
    ["auth/invalid-email", "Adresse email invalide."],
    ["auth/user-not-found", "Aucun compte avec cet email."],
    ["auth/wrong-password", "Email ou mot de passe incorrect."],
    ["auth/invalid-credential", "Email ou mot de passe incorrect."],
    ["auth/too-many-requests", "Trop de tentatives. Réessayez dans quelques minutes."],
    ["auth/network-request-failed", "Erreur de connexion. Veuillez réessayer."],
    [undefined, "Erreur de connexion. Veuillez réessayer."],
  ])("%s → %s", (code, message) => {
    expect(loginErrorMessage({ code })).toBe(message);
  });

  it.each([
    [{ message: "functions/not-found: user-not-found" }, true],
    [{ message: "INTERNAL" }, false],
    [null, false],
  ])("reset failure %j hides the account: %s", (error, hidden) => {
    expect(isUnknownAccount(error)).toBe(hidden);
  });
});
