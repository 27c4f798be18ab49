import { describe, expect, it } from "vitest";
import { Timestamp } from "firebase/firestore";
import { MOOD_LEVELS, countActiveDaysInWindow, dayChange, levelById, regularityCap } from "./pulseLevels";

const at = (iso: string) => ({ at: Timestamp.fromDate(new Date(iso)) });
const now = new Date("2025-01-20T12:00:00Z");

describe("pulse", () => {
  it.each([
    ["driver", "Driver"],
    ["leader", "Leader"],
    ["unknown", "Starter"],
    [undefined, "Starter"],
  ])("levelById(%s) → %s", (id, label) => expect(levelById(id).label).toBe(label));

  it("six levels in order with contiguous ranges from 0 to 100", () => {
    expect(MOOD_LEVELS.map((l) => l.id)).toEqual(["starter", "explorer", "engaged", "consistent", "driver", "leader"]);
    MOOD_LEVELS.slice(1).forEach((l, i) => expect(l.min).toBe(MOOD_LEVELS[i].max + 1));
    expect([MOOD_LEVELS[0].min, MOOD_LEVELS[5].max]).toEqual([0, 100]);
  });

  it.each([
    ["23:30 and 23:50 one day, 00:10 the next", [at("2025-01-18T23:30:00Z"), at("2025-01-18T23:50:00Z"), at("2025-01-19T00:10:00Z")], 7, 2],
    ["one action just outside the window", [at("2025-01-13T11:59:59Z"), at("2025-01-13T12:00:00Z")], 7, 1],
    ["unreadable times are skipped", [{ at: "nope" }, {}, at("2025-01-20T08:00:00Z")], 7, 1],
    ["no actions", undefined, 30, 0],
  ])("active days: %s", (_, actions, days, count) => expect(countActiveDaysInWindow(actions as { at?: unknown }[] | undefined, days, now)).toBe(count));

  it.each([
    [61.6, 60, 2],
    [60, 61.6, -2],
    [50, 50, 0],
    [50, undefined, 0],
  ])("day's change of %f over %s = %i", (score, previous, change) => expect(dayChange({ moodScore: score, previousScore: previous })).toBe(change));

  it("cap driver_gate with 6 active days in the last 7 shows 5/5 and a full bar", () => {
    const actions = [1, 2, 3, 4, 5, 6].map((d) => at(`2025-01-${String(13 + d).padStart(2, "0")}T09:00:00Z`));
    const cap = regularityCap({ regularityGate: "driver_gate", recentActions: actions }, now);
    expect(cap).toEqual({ text: "Sois actif 5 jours sur 7 pour viser Leader.", target: 5, progressDays: 5, width: 100 });
  });

  it("another cap targets 7 days and counts the last 30; no activity still draws 2 %", () => {
    const actions = [at("2024-12-25T09:00:00Z"), at("2025-01-19T09:00:00Z")];
    expect(regularityCap({ regularityGate: "max_gate", recentActions: actions }, now)).toEqual({
      text: "Sois actif 7 jours sur 7 pour atteindre le score maximum (ou 21 jours sur les 30 derniers, déjà 2/21).",
      target: 7,
      progressDays: 1,
      width: (1 / 7) * 100,
    });
    expect(regularityCap({ regularityGate: "max_gate", recentActions: [] }, now)?.width).toBe(2);
    expect(regularityCap({ regularityGate: null }, now)).toBeNull();
  });
});
