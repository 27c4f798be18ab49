// How each kind of notification is drawn and where a click on it leads.

export interface NotificationItem {
  id: string;
  type: string;
  title: string;
  body?: string;
  isRead: boolean;
  createdAt?: unknown;
  readAt?: unknown;
  data?: { gameId?: string; challengeId?: string; eventId?: string; parentId?: string };
}

export const MENTION_TYPES: readonly string[] = ["mention_wall", "mention_comment"];
export const isMention = (type: string) => MENTION_TYPES.includes(type);

export type NotificationIcon = "gift" | "award" | "bell" | "calendar" | "lightning" | "heart" | "swords" | "trophy" | "music" | "message";

const BY_TYPE: Record<string, [NotificationIcon, string]> = {
  gift_received: ["gift", "#10B981"],
  gift_thanked: ["gift", "#10B981"],
  weekly_reward: ["award", "#F59E0B"],
  checkin_reminder: ["bell", "#6366F1"],
  event_created: ["calendar", "#6366F1"],
  event_reminder: ["calendar", "#F59E0B"],
  event_confirmed: ["calendar", "#22C55E"],
  event_cancelled: ["calendar", "#EF4444"],
  flashmood_created: ["lightning", "#6366F1"],
  flashmood_reminder: ["lightning", "#F59E0B"],
  teamgift_created: ["heart", "#EC4899"],
  teamgift_sent: ["heart", "#22C55E"],
  challenge_invitation: ["swords", "#F97316"],
  challenge_result: ["trophy", "#F59E0B"],
  blindtest_scheduled: ["music", "#6366F1"],
  blindtest_lobby_open: ["music", "#10B981"],
  blindtest_game_won: ["award", "#F59E0B"],
  mention_wall: ["message", "#6366F1"],
  mention_comment: ["message", "#6366F1"],
};

// Checked in this order: "teamgift" must win over "gift".
const BY_PREFIX: [string, NotificationIcon, string][] = [
  ["teamgift", "heart", "#EC4899"],
  ["gift", "gift", "#10B981"],
  ["event", "calendar", "#6366F1"],
  ["blindtest", "music", "#A78BFA"],
  ["challenge", "swords", "#F97316"],
  ["flashmood", "lightning", "#6366F1"],
];

export function notificationStyle(type: string): { icon: NotificationIcon; color: string } {
  const known = BY_TYPE[type];
  if (known) return { icon: known[0], color: known[1] };
  const prefix = BY_PREFIX.find(([p]) => type.startsWith(p));
  return prefix ? { icon: prefix[1], color: prefix[2] } : { icon: "bell", color: "#6366F1" };
}

/** The emoji of a card on the notifications page: the first matching word of the type. */
export function notificationEmoji(type: string): string {
  const words: [string, string][] = [
    ["checkin", "📝"],
    ["teamgift", "🎉"],
    ["gift", "🎁"],
    ["event", "📅"],
    ["flashmood", "⚡"],
    ["blindtest", "🎵"],
    ["challenge", "🏆"],
  ];
  return words.find(([w]) => type.includes(w))?.[1] ?? "🔔";
}

const GAME_TYPES = new Set([
  "blindtest_scheduled",
  "blindtest_one_hour_before",
  "blindtest_fifteen_min_before",
  "blindtest_one_min_before",
  "blindtest_lobby_open",
  "blindtest_lobby_reminder",
  "blindtest_game_starting",
  "blindtest_game_won",
]);
const CHALLENGE_TYPES = new Set(["challenge_invitation", "challenge_reminder", "challenge_result"]);
const EVENT_TYPES = new Set([
  "event_created",
  "event_poll",
  "event_confirmed",
  "event_date_changed",
  "event_rsvp",
  "event_reminder",
  "event_reward",
  "event_cancelled",
  "event_participant_joined",
]);

/** Where a click in the dropdown leads, or null when the dropdown stays open. */
export function notificationTarget(n: Pick<NotificationItem, "type" | "data">): string | null {
  const data = n.data ?? {};
  if (GAME_TYPES.has(n.type)) return data.gameId ? `/game?id=${encodeURIComponent(data.gameId)}` : null;
  if (CHALLENGE_TYPES.has(n.type)) {
    return data.challengeId ? `/dashboard?tab=challenges&challengeId=${encodeURIComponent(data.challengeId)}` : "/dashboard?tab=challenges";
  }
  if (EVENT_TYPES.has(n.type)) return data.eventId ? `/event?id=${encodeURIComponent(data.eventId)}` : null;
  if (n.type === "checkin_reminder") return "/checkin";
  return null;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** Age in the dropdown: "A l'instant", "5min", "3h", "2j"; an unreadable date gives "". */
export function notificationAge(createdAt: Date | null, now: Date = new Date()): string {
  if (!createdAt) return "";
  const age = Math.max(0, now.getTime() - createdAt.getTime());
  if (age < MINUTE) return "A l'instant";
  if (age < HOUR) return `${Math.floor(age / MINUTE)}min`;
  if (age < DAY) return `${Math.floor(age / HOUR)}h`;
  return `${Math.floor(age / DAY)}j`;
}

const MONTHS = ["janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre", "décembre"];

/** Date on the notifications page, by whole days since creation. */
export function notificationDateLabel(createdAt: Date | null, now: Date = new Date()): string {
  if (!createdAt) return "";
  const days = Math.floor(Math.max(0, now.getTime() - createdAt.getTime()) / DAY);
  if (days === 0) return "Aujourd'hui";
  if (days === 1) return "Hier";
  if (days <= 6) return `Il y a ${days} jours`;
  return `${createdAt.getDate()} ${MONTHS[createdAt.getMonth()]}`;
}

/** The bell's pill: nothing at 0, "9+" above 9. */
export const bellLabel = (count: number) => (count <= 0 ? "" : count > 9 ? "9+" : String(count));

/** A notification's creation time as a date (a Firestore timestamp, or null when unreadable). */
export function createdDate(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  const toDate = (value as { toDate?: unknown } | null)?.toDate;
  if (typeof toDate !== "function") return null;
  try {
    const date = toDate.call(value);
    return date instanceof Date && !Number.isNaN(date.getTime()) ? date : null;
  } catch {
    return null;
  }
}
