import { useEffect, useState } from "react";
import { doc, onSnapshot } from "firebase/firestore";
import { COLLECTIONS, segment } from "../../core/firebase/paths";
import { db } from "../../core/firebase/firestore";
import { useRequiredAuth } from "../../core/session/AuthProvider";
import type { EngagementSnapshot } from "./pulseLevels";

/** The user's engagement snapshot, followed live. */
export function useMyPulse() {
  const { uid, orgId } = useRequiredAuth();
  const [state, setState] = useState<{ isLoading: boolean; snapshot: EngagementSnapshot | null; error: Error | null }>({
    isLoading: true,
    snapshot: null,
    error: null,
  });
  useEffect(() => {
    setState({ isLoading: true, snapshot: null, error: null });
    return onSnapshot(
      doc(db, `${COLLECTIONS.users(orgId)}/${segment(uid)}/engagement/current`),
      (snap) => setState({ isLoading: false, snapshot: snap.exists() ? (snap.data() as EngagementSnapshot) : null, error: null }),
      (error) => {
        console.error("[engagement] subscription error:", error);
        setState({ isLoading: false, snapshot: null, error });
      },
    );
  }, [orgId, uid]);
  return state;
}
