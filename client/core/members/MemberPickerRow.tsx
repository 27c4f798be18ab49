import { Check, Clock, UserPlus } from "lucide-react";
import { Avatar } from "../../ui/Avatar";
import { memberInitials, type Member } from "./members";

const INVITATION_LOOK = {
  invited: { badge: "Invité", line: "N'a pas encore rejoint l'équipe", tone: "bg-warning/15 text-warning", clock: "bg-warning" },
  expired: { badge: "Expiré", line: "Invitation expirée — relance possible", tone: "bg-danger/15 text-danger", clock: "bg-danger" },
} as const;

/** One pressable colleague: avatar, name and a second line; invitations faded with their badge. */
export function MemberPickerRow({
  member,
  selected = false,
  onPress,
  showCheckbox = false,
}: {
  member: Member;
  selected?: boolean;
  onPress: (member: Member) => void;
  showCheckbox?: boolean;
}) {
  const look = member.status === "active" ? null : INVITATION_LOOK[member.status];
  return (
    <button
      type="button"
      onClick={() => onPress(member)}
      aria-pressed={showCheckbox ? selected : undefined}
      data-testid="member-row"
      className={`flex w-full items-center gap-3 rounded-xl px-3 py-2 text-left transition hover:bg-surface-2 ${selected ? "bg-brand/15" : ""}`}
    >
      {showCheckbox && (
        <span
          aria-hidden
          className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-md border ${selected ? "border-brand bg-brand text-white" : "border-line"}`}
        >
          {selected && <Check size={14} />}
        </span>
      )}
      <span className={`flex min-w-0 flex-1 items-center gap-3 ${look ? "opacity-60" : ""}`}>
        <Avatar photoURL={member.photoURL} initials={memberInitials(member.displayName)} size={36}>
          {look && (
            <span className={`absolute -bottom-0.5 -right-0.5 flex h-4 w-4 items-center justify-center rounded-full text-white ${look.clock}`}>
              <Clock size={10} aria-hidden />
            </span>
          )}
        </Avatar>
        <span className="min-w-0 flex-1">
          <span className="flex items-center gap-2">
            <span className="truncate text-sm font-semibold text-ink">{member.displayName}</span>
            {look && <span className={`rounded-full px-2 py-0.5 text-[10px] font-bold ${look.tone}`}>{look.badge}</span>}
          </span>
          <span className="block truncate text-xs text-muted">{look ? look.line : member.email}</span>
        </span>
        {look && <UserPlus size={16} className="shrink-0 text-muted" aria-hidden />}
      </span>
    </button>
  );
}
