import { describe, expect, it } from "vitest";
import { Timestamp } from "firebase/firestore";
import { CheckinError, areValidAnswers, toCheckinRecord } from "./checkinModel";
import { classifyHistoryError, classifyStatusError } from "./checkinErrors";

describe("answers", () => {
  const answers = (v: number[]) => ({ charge: v[0], collaboration: v[1], management: v[2], engagement: v[3], clarteAutonomie: v[4] });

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
