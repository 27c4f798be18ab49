import { useCallback, useRef, useState } from "react";
import { useRequiredAuth } from "../../core/session/AuthProvider";
import { sendGift as writeGift, type SendGiftInput } from "./giftService";

export type GiftRequest = Omit<SendGiftInput, "orgId" | "senderUid">;

export interface SendGiftState {
  isSending: boolean;
  error: Error | null;
  /** The new gift's id; null when a send was already under way (a double click sends once). */
  sendGift: (request: GiftRequest) => Promise<string | null>;
  clearError: () => void;
}

export function useSendGift(): SendGiftState {
  const { orgId, uid } = useRequiredAuth();
  const [isSending, setIsSending] = useState(false);
  const [error, setError] = useState<Error | null>(null);
  // State updates land after the next render: a second click in the same frame would still
  // see isSending false, the ref sees it at once.
  const busy = useRef(false);

  const sendGift = useCallback(
    async (request: GiftRequest) => {
      if (busy.current) return null;
      busy.current = true;
      setIsSending(true);
      setError(null);
      try {
        return await writeGift({ ...request, orgId, senderUid: uid });
      } catch (caught) {
        setError(caught as Error);
        throw caught;
      } finally {
        busy.current = false;
        setIsSending(false);
      }
    },
    [orgId, uid],
  );
  const clearError = useCallback(() => setError(null), []);
  return { isSending, error, sendGift, clearError };
}
