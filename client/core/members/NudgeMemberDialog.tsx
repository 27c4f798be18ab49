import { useEffect, useState } from "react";
import { AlertTriangle, Send } from "lucide-react";
import { Button } from "../../ui/Button";
import { Dialog } from "../../ui/Dialog";
import { Avatar } from "../../ui/Avatar";
import { useAuth } from "../session/AuthProvider";
import { invitationBadge, memberInitials, nudgeErrorText, type Member } from "./members";

const MESSAGE_MAX = 280;
const CLOSE_AFTER_SUCCESS_MS = 1500;

/** Asks the backend to send the invitation e-mail of a colleague who has not joined yet, again. */
export function NudgeMemberDialog({
  open,
  onOpenChange,
  member,
  onSuccess,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  member: Member | null;
  onSuccess?: () => void;
}) {
  const { orgId } = useAuth();
  const [message, setMessage] = useState("");
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  // Closing, by any means, forgets what this opening typed and answered.
  useEffect(() => {
    if (open) return;
    setMessage("");
    setSent(false);
    setFailure(null);
  }, [open]);

  useEffect(() => {
    if (!sent) return;
    const timer = setTimeout(() => onOpenChange(false), CLOSE_AFTER_SUCCESS_MS);
    return () => clearTimeout(timer);
  }, [sent, onOpenChange]);

  if (!member) return null;
  const expired = member.status === "expired";

  const send = async () => {
    if (!member.invitationId || !orgId) return;
    setSending(true);
    setFailure(null);
    try {
      // The functions library loads with the first reminder, not with every picker.
      const { resendInvitation } = await import("../firebase/backendFunctions");
      await resendInvitation({ orgId, invitationId: member.invitationId, customMessage: message.trim() || undefined });
      setSent(true);
      onSuccess?.();
    } catch (error) {
      console.error("[NudgeMemberDialog] Resend error:", error);
      setFailure(nudgeErrorText(error));
    } finally {
      setSending(false);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Relancer l'invitation"
      description={expired ? "L'invitation a expiré. Un nouvel email sera envoyé avec un lien valide." : "Un email de rappel sera envoyé pour rejoindre l'équipe."}
      footer={
        sent ? undefined : (
          <>
            <Button variant="secondary" onClick={() => onOpenChange(false)} disabled={sending}>
              Annuler
            </Button>
            <Button onClick={send} busy={sending} busyLabel="Envoi..." icon={<Send size={16} aria-hidden />}>
              Relancer
            </Button>
          </>
        )
      }
    >
      {sent ? (
        <p className="flex flex-col items-center gap-2 py-6 text-center font-semibold text-success" role="status">
          <Send size={28} aria-hidden />
          Invitation relancée !
        </p>
      ) : (
        <div className="flex flex-col gap-4">
          <div className="flex items-center gap-3 rounded-xl bg-surface-2 p-3">
            <Avatar initials={memberInitials(member.displayName)} size={40} />
            <div className="min-w-0 flex-1">
              <p className="truncate text-sm font-semibold">{member.displayName}</p>
              <p className="truncate text-xs text-muted">{member.email}</p>
            </div>
            <span className={`inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs font-bold ${expired ? "bg-danger/15 text-danger" : "bg-warning/15 text-warning"}`}>
              {expired && <AlertTriangle size={12} aria-hidden />}
              {invitationBadge(member)}
            </span>
          </div>
          <label className="flex flex-col gap-1.5 text-sm font-semibold">
            Message personnalisé (optionnel)
            <textarea
              rows={3}
              value={message}
              maxLength={MESSAGE_MAX}
              onChange={(e) => setMessage(e.target.value.slice(0, MESSAGE_MAX))}
              placeholder="Un petit mot pour encourager à rejoindre l'équipe..."
              className="resize-none rounded-xl border border-line bg-page px-3 py-2 text-sm font-normal outline-none focus:border-brand"
            />
            <span className="self-end text-xs font-normal text-muted">
              {message.length}/{MESSAGE_MAX}
            </span>
          </label>
          {failure && (
            <p className="text-sm text-danger" role="alert">
              {failure}
            </p>
          )}
        </div>
      )}
    </Dialog>
  );
}
