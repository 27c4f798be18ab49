import { describe, expect, it } from "vitest";
import { checkinScore } from "../core/checkinModel";
import { scoreColors, verdict } from "./checkinTexts";

describe("score and verdict", () => {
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
});
