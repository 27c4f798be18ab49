import { describe, expect, it } from "vitest";
import { bellLabel, isMention, notificationAge, notificationDateLabel, notificationEmoji, notificationStyle, notificationTarget } from "./notificationKinds";

const now = new Date(2025, 2, 10, 12, 0, 0);
const ago = (ms: number) => new Date(now.getTime() - ms);
const MIN = 60_000;
const H = 60 * MIN;
const D = 24 * H;

describe("notification labels", () => {
  it.each([
    [ago(30_000), "A l'instant"],
    [ago(MIN), "1min"],
    [ago(59 * MIN + 59_000), "59min"],
    [ago(H), "1h"],
    [ago(23 * H + 59 * MIN), "23h"],
    [ago(D), "1j"],
    [ago(9 * D + H), "9j"],
    [null, ""],
  ])("age of %s → %s", (date, label) => expect(notificationAge(date, now)).toBe(label));

  it.each([
    [ago(H), "Aujourd'hui"],
    [ago(D + H), "Hier"],
    [ago(2 * D), "Il y a 2 jours"],
    [ago(6 * D + H), "Il y a 6 jours"],
    [new Date(2025, 2, 3, 11), "3 mars"],
    [new Date(2024, 7, 1, 11), "1 août"],
    [null, ""],
  ])("page date of %s → %s", (date, label) => expect(notificationDateLabel(date, now)).toBe(label));

  it.each([
    ["teamgift_sent", "🎉"],
    ["gift_received", "🎁"],
    ["checkin_reminder", "📝"],
    ["event_poll", "📅"],
    ["flashmood_created", "⚡"],
    ["blindtest_game_won", "🎵"],
    ["challenge_result", "🏆"],
    ["weekly_reward", "🔔"],
  ])("emoji of %s → %s", (type, emoji) => expect(notificationEmoji(type)).toBe(emoji));

  it.each([
    ["weekly_reward", "award", "#F59E0B"],
    ["event_cancelled", "calendar", "#EF4444"],
    ["blindtest_one_min_before", "music", "#A78BFA"],
    ["teamgift_other", "heart", "#EC4899"],
    ["gift_other", "gift", "#10B981"],
    ["mention_comment", "message", "#6366F1"],
    ["something_else", "bell", "#6366F1"],
  ])("style of %s → %s %s", (type, icon, color) => expect(notificationStyle(type)).toEqual({ icon, color }));

  it.each([
    [{ type: "blindtest_scheduled", data: { gameId: "g1" } }, "/game?id=g1"],
    [{ type: "blindtest_scheduled" }, null],
    [{ type: "challenge_result", data: { challengeId: "c1" } }, "/dashboard?tab=challenges&challengeId=c1"],
    [{ type: "challenge_invitation" }, "/dashboard?tab=challenges"],
    [{ type: "event_rsvp", data: { eventId: "e1" } }, "/event?id=e1"],
    [{ type: "event_rsvp" }, null],
    [{ type: "checkin_reminder" }, "/checkin"],
    [{ type: "weekly_reward" }, null],
  ])("a click on %j leads to %s", (n, target) => expect(notificationTarget(n)).toBe(target));

  it.each([
    [0, ""],
    [1, "1"],
    [9, "9"],
    [12, "9+"],
    [50, "9+"],
  ])("bell shows %i as %s", (count, label) => expect(bellLabel(count)).toBe(label));

  it("mention types", () => {
    expect(["mention_wall", "mention_comment", "weekly_reward"].map(isMention)).toEqual([true, true, false]);
  });
});
