// Greets every credit: watches the wallet's pending celebration, shows it once and clears it.
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { useRequiredAuth } from "../../core/session/AuthProvider";
import { celebrationLabel, createCelebrationWatch } from "./celebration";
import { clearPendingCelebration, subscribeToWallet } from "./walletService";

const CelebrationScene = lazy(() => import("./CelebrationScene"));

export function CelebrationOverlay() {
  const { orgId, uid } = useRequiredAuth();
  const [shown, setShown] = useState<{ amount: number; label: string } | null>(null);
  const watch = useRef(createCelebrationWatch());

  useEffect(() => {
    const current = createCelebrationWatch();
    watch.current = current;
    return subscribeToWallet(
      orgId,
      uid,
      (wallet) => {
        const celebration = current.deliver(wallet?.pendingCelebration);
        if (!celebration) return;
        setShown({ amount: Number(celebration.amount), label: celebrationLabel(celebration) });
        clearPendingCelebration(orgId, uid).catch((error) => console.warn("[celebration] Clear failed:", error));
      },
      (error) => console.error("[celebration] Wallet subscription error:", error),
    );
  }, [orgId, uid]);

  const close = useCallback(() => {
    setShown(null);
    watch.current.closed();
  }, []);

  if (!shown) return null;
  return (
    <Suspense fallback={null}>
      <CelebrationScene amount={shown.amount} label={shown.label} onDone={close} />
    </Suspense>
  );
}
