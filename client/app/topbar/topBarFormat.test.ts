import { describe, expect, it } from "vitest";
import { scoreDeltaText, weeklyChangeText } from "./topBarFormat";

describe("top bar texts", () => {
  it.each([
    [80, "↗ +80 cette sem.", "up"],
    [-15, "↘ -15 cette sem.", "down"],
    [0, "0 cette sem.", "flat"],
  ])("week's change %i → %s", (change, text, tone) => expect(weeklyChangeText(change)).toEqual({ text, tone }));

  it.each([
    [3, "· +3"],
    [-2, "· -2"],
    [0, ""],
  ])("score delta %i → %s", (delta, text) => expect(scoreDeltaText(delta)).toBe(text));
});
