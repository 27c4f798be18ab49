import { useState } from "react";
import { useNavigate } from "react-router";
import { useAuth } from "./AuthProvider";

/** Signs out, then replaces the address with "/login"; `busy` while the sign-out runs. */
export function useSignOutToLogin(): { leave: () => Promise<void>; busy: boolean } {
  const { signOut } = useAuth();
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const leave = async () => {
    setBusy(true);
    try {
      await signOut();
    } catch {
      // The session keeps its error; the sign-in page is still the way forward.
    }
    navigate("/login", { replace: true });
  };
  return { leave, busy };
}
