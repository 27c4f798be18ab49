// The gift dialog, fetched the first time someone opens it.
import { lazy, Suspense, useState } from "react";

const SendGiftDialog = lazy(() => import("../../social/wallet/SendGiftDialog"));

export function GiftDialogHost({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  // Once fetched it stays mounted (closed it draws nothing), so a second opening is instant.
  const [wanted, setWanted] = useState(false);
  if (open && !wanted) setWanted(true);
  if (!wanted) return null;
  return (
    <Suspense fallback={null}>
      <SendGiftDialog open={open} onOpenChange={onOpenChange} />
    </Suspense>
  );
}
