import { describe, expect, it } from "vitest";
import { getMoodDays, getRuvirodoSettings, isMoodDayToday, normaliseMoodDays } from "./orgSettings";
import type { Organisation } from "./types";

// Local dates: Monday = 1 … Sunday = 7 of the local calendar day.
const local = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h);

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
