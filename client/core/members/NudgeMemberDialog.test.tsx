// The invitation reminder dialog against a test double of the backend function.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { StaticAuthProvider, type SessionState } from "../session/AuthProvider";
import type { Member } from "./members";

const resendInvitation = vi.fn<(payload: { orgId: string; invitationId: string; customMessage?: string }) => Promise<{ success: boolean }>>();
vi.mock("../firebase/backendFunctions", () => ({ resendInvitation: (payload: never) => resendInvitation(payload) }));

const { NudgeMemberDialog } = await import("./NudgeMemberDialog");

const session = { orgId: "demo", uid: "me", isLoading: false, isAuthenticated: true, user: null, error: null, noOrgClaim: false, signOut: async () => undefined } as SessionState;
const invited: Member = { id: "inv1", orgId: "demo", status: "invited", email: "paul@demo.test", firstName: "Paul", displayName: "Paul Durand", photoURL: null, invitationId: "inv1", daysLeft: 2 };

function Host({ member, onSuccess }: { member: Member; onSuccess: () => void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        rouvrir
      </button>
      <NudgeMemberDialog open={open} onOpenChange={setOpen} member={member} onSuccess={onSuccess} />
    </>
  );
}

function show(member: Member = invited) {
  const onSuccess = vi.fn();
  render(
    <StaticAuthProvider value={session}>
      <Host member={member} onSuccess={onSuccess} />
    </StaticAuthProvider>,
  );
  return onSuccess;
}

const relancer = () => act(async () => fireEvent.click(screen.getByRole("button", { name: "Relancer" })));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("invitation reminder", () => {
  it("an expired member: its text and badge", () => {
    show({ ...invited, status: "expired" });
    expect(screen.getByText("L'invitation a expiré. Un nouvel email sera envoyé avec un lien valide.")).toBeTruthy();
    expect(screen.getByText("Expiré")).toBeTruthy();
  });

  it("success: sends the trimmed message, shows the confirmation and closes after 1.5 s", async () => {
    vi.useFakeTimers();
    resendInvitation.mockResolvedValueOnce({ success: true });
    const onSuccess = show();
    expect(screen.getByText("Un email de rappel sera envoyé pour rejoindre l'équipe.")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Un petit mot pour encourager à rejoindre l'équipe..."), { target: { value: "  Rejoins-nous !  " } });
    await relancer();
    expect(resendInvitation).toHaveBeenLastCalledWith({ orgId: "demo", invitationId: "inv1", customMessage: "Rejoins-nous !" });
    expect(screen.getByText("Invitation relancée !")).toBeTruthy();
    expect(onSuccess).toHaveBeenCalledOnce();
    act(() => vi.advanceTimersByTime(1499));
    expect(screen.queryByRole("dialog")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("an empty message is left out", async () => {
    resendInvitation.mockResolvedValueOnce({ success: true });
    show();
    await relancer();
    expect(resendInvitation).toHaveBeenLastCalledWith({ orgId: "demo", invitationId: "inv1", customMessage: undefined });
  });

  it("a refusal shows its text and stays open; closing clears it and the message", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    resendInvitation.mockRejectedValueOnce(Object.assign(new Error("limit"), { code: "functions/resource-exhausted" }));
    show();
    fireEvent.change(screen.getByPlaceholderText("Un petit mot pour encourager à rejoindre l'équipe..."), { target: { value: "Coucou" } });
    await relancer();
    expect(screen.getByRole("alert").textContent).toBe("Tu as déjà relancé cette personne récemment. Réessaie demain.");
    fireEvent.click(screen.getByRole("button", { name: "Annuler" }));
    fireEvent.click(screen.getByRole("button", { name: "rouvrir" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("0/280")).toBeTruthy();
  });

  it("cuts the message at 280 characters", () => {
    show();
    fireEvent.change(screen.getByPlaceholderText("Un petit mot pour encourager à rejoindre l'équipe..."), { target: { value: "x".repeat(300) } });
    expect(screen.getByText("280/280")).toBeTruthy();
  });
});
