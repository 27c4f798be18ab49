import { describe, expect, it } from "vitest";
import { Timestamp, serverTimestamp } from "firebase/firestore";
import { formatWeekKey, getWeekInfo } from "./week";
import { getMoodDays, getRuvirodoSettings, isMoodDayToday, normaliseMoodDays } from "./orgSettings";
import { CheckinError, areValidAnswers, checkinScore, stripUndefined, toCheckinRecord } from "./checkinModel";
import { classifyHistoryError, classifyStatusError } from "./checkinErrors";
import { scoreColors, verdict } from "./checkinTexts";
import type { Organisation } from "../../core/session/types";

// Local dates: the key is the ISO week of the local calendar day.
const local = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h);

describe("week key", () => {
  it.each([
    ["1 Jan 2021 (Friday)", local(2021, 1, 1), "2020-W53", 2020, 53, "2020-12-28"],
    ["31 Dec 2024 (Tuesday)", local(2024, 12, 31), "2025-W01", 2025, 1, "2024-12-30"],
    ["Sunday 19 Jan 2025", local(2025, 1, 19, 23), "2025-W03", 2025, 3, "2025-01-13"],
    ["Monday 13 Jan 2025 at 00:05", local(2025, 1, 13, 0), "2025-W03", 2025, 3, "2025-01-13"],
    ["Thursday 1 Jan 2026", local(2026, 1, 1), "2026-W01", 2026, 1, "2025-12-29"],
    ["Monday 28 Dec 2026", local(2026, 12, 28), "2026-W53", 2026, 53, "2026-12-28"],
  ])("%s → %s", (_, date, key, year, week, monday) => {
    const info = getWeekInfo(date);
    expect(info).toMatchObject({ weekKey: key, year, week });
    expect(info.weekStart.toISOString()).toBe(`${monday}T00:00:00.000Z`);
    expect(info.weekEnd.getTime() - info.weekStart.getTime()).toBe(7 * 86_400_000 - 1);
  });

  it("a Sunday belongs to the week of the Monday six days before it", () => {
    const sunday = getWeekInfo(local(2025, 3, 9));
    const monday = getWeekInfo(local(2025, 3, 3));
    expect(sunday.weekKey).toBe(monday.weekKey);
    expect(sunday.weekStart).toEqual(monday.weekStart);
  });

  it.each([
    ["2025-W01", "Semaine 1, 2025"],
    ["2025-W03", "Semaine 3, 2025"],
    ["2020-W53", "Semaine 53, 2020"],
    ["semaine", "semaine"],
    ["2025-W3", "2025-W3"],
    ["x2025-W03", "x2025-W03"],
  ])("formatWeekKey(%s) → %s", (key, label) => expect(formatWeekKey(key)).toBe(label));
});

describe("organisation settings", () => {
  it.each([
    [[7, 1, 1, "x", 9], [1, 7]],
    [[], [1, 2, 3, 4, 5]],
    [undefined, [1, 2, 3, 4, 5]],
    ["1,2", [1, 2, 3, 4, 5]],
    [[0, 8, 2.5], [1, 2, 3, 4, 5]],
    [[5, 3], [3, 5]],
  ])("mood days %j → %j", (input, expected) => expect(normaliseMoodDays(input)).toEqual(expected));

  it("reads the organisation's list, or the default when the organisation is missing", () => {
    expect(getMoodDays({ settings: { moodDays: [2, 4] } } as Organisation)).toEqual([2, 4]);
    expect(getMoodDays(null)).toEqual([1, 2, 3, 4, 5]);
  });

  it.each([
    ["Sunday with [7]", [7], local(2025, 1, 19), true],
    ["Sunday with the default", undefined, local(2025, 1, 19), false],
    ["Monday with the default", undefined, local(2025, 1, 13), true],
    ["Wednesday with [1, 5]", [1, 5], local(2025, 1, 15), false],
  ])("isMoodDayToday: %s", (_, days, now, expected) => expect(isMoodDayToday(days, now)).toBe(expected));

  it.each([
    ["missing organisation", null, { weeklyReward: 0, giftMin: 1, giftMax: 100, maxGiftsPerDay: 0 }],
    ["partial record", { ruvirodoSettings: { giftMax: 50 } }, { weeklyReward: 0, giftMin: 1, giftMax: 50, maxGiftsPerDay: 0 }],
    ["full record", { ruvirodoSettings: { weeklyReward: 80, giftMin: 2, giftMax: 10, maxGiftsPerDay: 5 } }, { weeklyReward: 80, giftMin: 2, giftMax: 10, maxGiftsPerDay: 5 }],
  ])("Ruvirodo settings: %s", (_, org, expected) => expect(getRuvirodoSettings(org as Organisation | null)).toEqual(expected));
});

describe("answers, score and verdict", () => {
  const answers = (v: number[]) => ({ charge: v[0], collaboration: v[1], management: v[2], engagement: v[3], clarteAutonomie: v[4] });

  it.each([
    [[5, 4, 3, 4, 2], 3.6, "Bien !", "#6366F1"],
    [[5, 5, 5, 5, 4], 4.8, "Excellent !", "#10B981"],
    [[4, 4, 4, 4, 4], 4, "Très bien !", "#10B981"],
    [[3, 3, 3, 3, 3], 3, "Correct", "#6366F1"],
    [[2, 2, 2, 2, 3], 2.2, "Peut mieux faire", "#F59E0B"],
    [[1, 1, 2, 2, 1], 1.4, "Courage !", "#EF4444"],
  ])("%j → %s %s", (values, score, text, color) => {
    const s = checkinScore(answers(values));
    expect(s).toBeCloseTo(score, 10);
    expect(verdict(s)).toBe(text);
    expect(scoreColors(s).from).toBe(color);
  });

  it.each([
    ["complete", answers([1, 2, 3, 4, 5]), true],
    ["a zero", answers([0, 2, 3, 4, 5]), false],
    ["a six", answers([1, 2, 3, 4, 6]), false],
    ["a fraction", answers([1, 2, 3.5, 4, 5]), false],
    ["a text", { ...answers([1, 2, 3, 4, 5]), charge: "3" }, false],
    ["one missing", { charge: 1, collaboration: 2, management: 3, engagement: 4 }, false],
    ["nothing", undefined, false],
  ])("answers %s → %s", (_, value, ok) => expect(areValidAnswers(value)).toBe(ok));

  it("CheckinError carries its code, message and name", () => {
    const e = new CheckinError("ALREADY_CHECKED_IN");
    expect([e.name, e.code, e.message]).toEqual(["CheckinError", "ALREADY_CHECKED_IN", "Vous avez deja effectue votre check-in cette semaine"]);
  });
});

describe("stripUndefined", () => {
  it("drops absent values at every level and keeps nulls, dates, timestamps and the server-time marker", () => {
    const date = new Date(0);
    const stamp = Timestamp.fromMillis(1000);
    const marker = serverTimestamp();
    const out = stripUndefined({
      a: 1,
      b: undefined,
      c: null,
      d: { e: undefined },
      f: { g: undefined, h: 2 },
      list: [1, undefined, { x: undefined, y: 3 }],
      date,
      stamp,
      marker,
      empty: {},
    });
    expect(out).toEqual({ a: 1, c: null, f: { h: 2 }, list: [1, { y: 3 }], date, stamp, marker, empty: {} });
    expect(out.stamp).toBe(stamp);
    expect(out.marker).toBe(marker);
    expect("teamId" in stripUndefined({ teamId: undefined })).toBe(false);
  });
});

describe("toCheckinRecord", () => {
  const now = new Date("2030-01-01T00:00:00Z");
  const at = "2025-01-13T00:00:00.000Z";
  it.each([
    ["a date", new Date(at), at],
    ["a Firestore timestamp", Timestamp.fromDate(new Date(at)), at],
    ["seconds and nanoseconds", { seconds: Date.parse(at) / 1000, nanoseconds: 5_000_000 }, "2025-01-13T00:00:00.005Z"],
    ["seconds only", { seconds: Date.parse(at) / 1000 }, at],
    ["a date text", at, at],
    ["milliseconds", Date.parse(at), at],
    ["an invalid text", "not a date", now.toISOString()],
    ["a failing conversion", { toDate: () => { throw new Error("bad"); } }, now.toISOString()],
    ["a missing value", undefined, now.toISOString()],
    ["a boolean", true, now.toISOString()],
  ])("weekStart given as %s", (_, value, iso) => {
    const record = toCheckinRecord("u_2025-W03", { weekKey: "2025-W03", weekStart: value, submittedAt: value }, () => now);
    expect(record.weekStart.toISOString()).toBe(iso);
    expect(record.submittedAt.toISOString()).toBe(iso);
  });

  it("a missing status reads as working; an absence keeps its status and has no score", () => {
    expect(toCheckinRecord("a", {}).status).toBe("working");
    const leave = toCheckinRecord("b", { status: "on_leave" });
    expect([leave.status, leave.score, leave.answers]).toEqual(["on_leave", undefined, undefined]);
  });
});

describe("read error classification", () => {
  it.each([
    [{ code: "permission-denied", message: "x" }, "PERMISSION_DENIED", "Access denied to orgs/o/checkins/u_2025-W03. Check Firestore rules or user status."],
    [{ code: "internal", message: "Missing or insufficient Permissions." }, "PERMISSION_DENIED", "Access denied to orgs/o/checkins/u_2025-W03. Check Firestore rules or user status."],
    [{ code: "unavailable", message: "" }, "NETWORK_ERROR", "Network unavailable. Check your connection."],
    [{ code: "x", message: "a network glitch" }, "NETWORK_ERROR", "Network unavailable. Check your connection."],
    [{ code: "x", message: "boom" }, "UNKNOWN_ERROR", "boom"],
    [{}, "UNKNOWN_ERROR", "Unknown error occurred"],
  ])("status read %j → %s", (error, code, message) => {
    expect(classifyStatusError(error, "orgs/o/checkins/u_2025-W03")).toEqual({ code, message });
  });

  it.each([
    [{ code: "permission-denied" }, "PERMISSION_DENIED", "Cannot query checkins. Check Firestore rules for: orgs/o/checkins WHERE userId==u ORDER BY weekStart DESC LIMIT 24"],
    [{ message: "boom" }, "UNKNOWN_ERROR", "boom"],
    [{}, "UNKNOWN_ERROR", "Failed to load history"],
  ])("history read %j → %s", (error, code, message) => {
    expect(classifyHistoryError(error, "orgs/o/checkins", "u", 24)).toEqual({ code, message });
  });
});
