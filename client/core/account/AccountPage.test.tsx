// The account page with a fixed session; the profile writes and the backend are test doubles.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { StaticAuthProvider, type SessionState } from "../session/AuthProvider";
import { StaticOrgProvider, type OrgState } from "../session/OrgProvider";
import { ThemeProvider } from "../theme/ThemeProvider";
import type { UserProfile } from "../session/types";
import { avatarPath, deletionConfirmed, roleBadge, serviceLabel } from "./accountRules";

const updateUserPseudo = vi.fn(async (..._args: unknown[]) => undefined);
vi.mock("../session/users", () => ({ updateUserPseudo: (...args: unknown[]) => updateUserPseudo(...args), updateUserPhoto: async () => undefined }));
vi.mock("./avatarUpload", () => ({ uploadAvatar: async () => ({ url: "u", path: "p" }) }));
const deleteMyAccount = vi.fn(async (_payload: unknown) => ({}));
vi.mock("../firebase/backendFunctions", () => ({ deleteMyAccount: (payload: unknown) => deleteMyAccount(payload) }));

const { default: AccountPage } = await import("./AccountPage");

const profile: UserProfile = { id: "me", orgId: "demo", displayName: "Camille Martin", pseudo: "cam", email: "employee@demo.kelvari.test", role: "employee", isManager: true, isActive: true };
const org: OrgState = { isLoading: false, org: { id: "demo", name: "Kelvari Démo" }, services: [], serviceTree: [], error: null, getServiceById: () => undefined };

function show(user: UserProfile = profile) {
  const signOut = vi.fn(async () => undefined);
  const session: SessionState = { isLoading: false, isAuthenticated: true, uid: user.id, orgId: "demo", user, error: null, noOrgClaim: false, signOut };
  render(
    <MemoryRouter>
      <ThemeProvider>
        <StaticAuthProvider value={session}>
          <StaticOrgProvider value={org}>
            <AccountPage />
          </StaticOrgProvider>
        </StaticAuthProvider>
      </ThemeProvider>
    </MemoryRouter>,
  );
  return signOut;
}

afterEach(() => cleanup());

describe("account rules", () => {
  it.each([
    ["admin", "Admin"],
    ["manager", "Manager"],
    ["employee", "Collaborateur"],
    [undefined, "Collaborateur"],
  ])("role %s → %s", (role, badge) => expect(roleBadge(role)).toBe(badge));

  it.each([
    [" EMPLOYEE@demo.kelvari.test ", "employee@demo.kelvari.test", true],
    ["employee@demo.kelvari.test", "Employee@Demo.Kelvari.test", true],
    ["other@demo.kelvari.test", "employee@demo.kelvari.test", false],
    ["", "", false],
    ["", undefined, false],
  ])("typed %j for %j → %s", (typed, email, ok) => expect(deletionConfirmed(typed, email)).toBe(ok));

  it.each([
    ["photo.png", "png"],
    ["archive.tar.gz", "gz"],
    ["sans-extension", "jpg"],
    ["point-final.", "jpg"],
  ])("avatar %s → .%s", (name, extension) => expect(avatarPath("demo", "me", name, 1700)).toBe(`orgs/demo/users/me/avatar/avatar_1700.${extension}`));

  it.each([
    [undefined, "Non assigne"],
    ["gone", "Inconnu"],
    ["tech", "Tech"],
  ])("team %s → %s", (id, label) => expect(serviceLabel(id, (x) => (x === "tech" ? "Tech" : undefined))).toBe(label));
});

describe("account page", () => {
  it("an ordinary role with isManager still shows Collaborateur", () => {
    show();
    expect(screen.getByTestId("account-role").textContent).toBe("Collaborateur");
    expect(screen.getByText("Non assigne")).toBeTruthy();
    expect(screen.getByText("Kelvari Démo")).toBeTruthy();
  });

  it("the pseudo needs 3 characters, takes at most 50, and saves through the users service", async () => {
    show();
    fireEvent.click(screen.getByRole("button", { name: "Modifier le pseudo" }));
    const field = screen.getByLabelText("Pseudo") as HTMLInputElement;
    const save = screen.getByRole("button", { name: "Enregistrer le pseudo" }) as HTMLButtonElement;
    expect(field.maxLength).toBe(50);
    fireEvent.change(field, { target: { value: "ab" } });
    expect(save.disabled).toBe(true);
    fireEvent.change(field, { target: { value: " ab " } });
    expect(save.disabled).toBe(true);
    fireEvent.change(field, { target: { value: "abc" } });
    expect(save.disabled).toBe(false);
    await act(async () => fireEvent.click(save));
    expect(updateUserPseudo).toHaveBeenCalledWith("demo", "me", "abc");
    expect(screen.queryByLabelText("Pseudo")).toBeNull();
  });

  it("a refused pseudo shows the error's message under the field; cancel restores it", async () => {
    updateUserPseudo.mockRejectedValueOnce(new Error("Le pseudo doit faire entre 3 et 50 caractères"));
    show();
    fireEvent.click(screen.getByRole("button", { name: "Modifier le pseudo" }));
    fireEvent.change(screen.getByLabelText("Pseudo"), { target: { value: "abcd" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Enregistrer le pseudo" })));
    expect(screen.getByRole("alert").textContent).toBe("Le pseudo doit faire entre 3 et 50 caractères");
    fireEvent.click(screen.getByRole("button", { name: "Annuler" }));
    expect(screen.getByTestId("account-pseudo").textContent).toBe("cam");
  });

  it("the theme buttons switch and store the theme", () => {
    show();
    fireEvent.click(screen.getByRole("button", { name: "Clair" }));
    expect(document.documentElement.classList.contains("light")).toBe(true);
    expect(window.localStorage.getItem("theme")).toBe("light");
    expect(screen.getByRole("button", { name: "Clair" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("deletion is enabled by the e-mail in another case; it cannot be closed while it runs; then signs out", async () => {
    let finish: () => void = () => undefined;
    deleteMyAccount.mockImplementationOnce(() => new Promise((resolve) => (finish = () => resolve({}))));
    const signOut = show();
    fireEvent.click(screen.getByRole("button", { name: "Supprimer mon compte" }));
    const confirm = screen.getByRole("button", { name: "Supprimer définitivement" }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    const field = screen.getByPlaceholderText("employee@demo.kelvari.test");
    fireEvent.change(field, { target: { value: "someone@demo.kelvari.test" } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(field, { target: { value: " EMPLOYEE@demo.kelvari.test " } });
    expect(confirm.disabled).toBe(false);
    await act(async () => fireEvent.click(confirm));
    expect(deleteMyAccount).toHaveBeenCalledWith({});
    expect(screen.getByText("Suppression en cours…")).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("alertdialog"), { key: "Escape" });
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    await act(async () => finish());
    expect(signOut).toHaveBeenCalled();
  });

  it("a failed deletion shows its message, or a default one", async () => {
    deleteMyAccount.mockRejectedValueOnce({});
    show();
    fireEvent.click(screen.getByRole("button", { name: "Supprimer mon compte" }));
    fireEvent.change(screen.getByPlaceholderText("employee@demo.kelvari.test"), { target: { value: "employee@demo.kelvari.test" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Supprimer définitivement" })));
    expect(screen.getByRole("alert").textContent).toBe("La suppression a échoué.");
    expect((screen.getByRole("button", { name: "Supprimer définitivement" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
