import { describe, expect, it } from "vitest";
import { callErrorMessage, isUnknownAccount, loginErrorMessage, newPasswordProblem } from "./messages";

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

describe("the new password of the reset page", () => {
  it.each([
    ["court", "court", "Le mot de passe doit contenir au moins 8 caractères."],
    ["1234567", "1234567", "Le mot de passe doit contenir au moins 8 caractères."],
    ["12345678", "12345679", "Les deux mots de passe ne correspondent pas."],
    ["12345678", "12345678", null],
    ["un mot de passe assez long", "un mot de passe assez long", null],
  ])("%s / %s → %s", (password, confirmation, problem) => {
    expect(newPasswordProblem(password, confirmation)).toBe(problem);
  });

  it.each([
    [{ message: "Ce code n'est pas ou plus valable." }, "Ce code n'est pas ou plus valable."],
    [{ message: "Ce code n'est pas ou plus valable. [404]" }, "Ce code n'est pas ou plus valable."],
    [{ message: "Adresse [sic] [4]" }, "Adresse [sic] [4]"],
    [{ message: "" }, "Une erreur est survenue"],
    [null, "Une erreur est survenue"],
  ])("a failed call shows %o as %s", (failure, text) => {
    expect(callErrorMessage(failure)).toBe(text);
  });
});
