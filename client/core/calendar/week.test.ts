import { describe, expect, it } from "vitest";
import { formatWeekKey, formatWeekLabel, getCurrentWeekId, getPreviousWeekId, getWeekDateRange, getWeekInfo } from "./week";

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

describe("manager week operations", () => {
  it.each([
    ["2026-W01", "2025-W52"],
    ["2021-W01", "2020-W53"],
    ["2026-W10", "2026-W09"],
    ["pas une semaine", "pas une semaine"],
  ])("the week before %s is %s", (key, previous) => {
    expect(getPreviousWeekId(key)).toBe(previous);
  });

  it.each([
    ["2025-W03", "Semaine 3, 2025"],
    ["n'importe quoi", "n'importe quoi"],
  ])("formatWeekLabel(%s) = %s", (key, label) => {
    expect(formatWeekLabel(key)).toBe(label);
  });

  it("2025-W03 runs from Monday 13 to Sunday 19 January 2025", () => {
    const range = getWeekDateRange("2025-W03");
    expect(range?.monday.toISOString()).toBe("2025-01-13T00:00:00.000Z");
    expect(range?.sunday.toISOString()).toBe("2025-01-19T00:00:00.000Z");
    expect(getWeekDateRange("2025-3")).toBeUndefined();
  });

  it("the current week is the week of now", () => {
    expect(getCurrentWeekId(local(2025, 1, 15))).toBe("2025-W03");
  });
});
