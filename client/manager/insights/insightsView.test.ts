import { describe, expect, it } from "vitest";
import type { RankedInsight } from "../core/insights";
import { bannerCounts, dimensionChip, positives, serviceCards, timeAssessment, topActions, urgency, weeksText } from "./insightsView";

const insight = (over: Partial<RankedInsight>): RankedInsight => ({
  type: "x",
  severity: "warning",
  title: "Signal",
  serviceId: "s",
  serviceName: "Équipe",
  impactedCount: 0,
  period: "week",
  priorityScore: 0,
  ...over,
});

describe("urgency and weeks", () => {
  it.each([
    ["critical", 2, "urgent"],
    ["critical", 1, "action"],
    ["critical", 5, "urgent"],
    ["warning", undefined, "info"],
    ["warning", 3, "watch"],
    ["warning", 4, "action"],
    ["success", 9, "info"],
  ] as const)("%s for %s week(s) → %s", (severity, weeksAffected, expected) => {
    expect(urgency({ severity, weeksAffected })).toBe(expected);
  });
  it.each([
    [undefined, "cette semaine"],
    [1, "cette semaine"],
    [2, "2e semaine consécutive"],
    [3, "3e semaine consécutive"],
    [6, "depuis 6 semaines"],
  ])("weeks %s → %s", (w, text) => expect(weeksText(w)).toBe(text));
});

describe("Insights page", () => {
  it("a first-week warning counts in no banner number but stays on its card", () => {
    const only = [insight({ weeksAffected: 1 })];
    expect(bannerCounts(only)).toEqual({ urgent: 0, action: 0, watch: 0 });
    expect(serviceCards(only, "Global")[0].insights).toHaveLength(1);
  });

  it("two recurring signals and no chronic one", () => {
    const a = timeAssessment([insight({ weeksAffected: 2 }), insight({ weeksAffected: 3 })]);
    expect(a.sentence).toBe("2 signaux persistent depuis 2-3 semaines. Ce n'est plus ponctuel — un pattern se dessine.");
  });

  it("six distinct suggested actions give five; a repeated one is listed once", () => {
    const many = [
      insight({ suggestedActions: ["a", "b", "c"] }),
      insight({ suggestedActions: ["c", "d", "e", "f"] }),
    ];
    expect(topActions(many)).toEqual(["a", "b", "c", "d", "e"]);
  });

  it("two positive insights with the same title show once", () => {
    const p = positives([insight({ severity: "success", title: "Bravo" }), insight({ severity: "info", title: "Bravo" })]);
    expect(p).toHaveLength(1);
  });

  it("cards: most insights first, headed by the worst urgency", () => {
    const cards = serviceCards(
      [
        insight({ serviceName: "A", severity: "warning", weeksAffected: 1 }),
        insight({ serviceName: "B", severity: "critical", weeksAffected: 2 }),
        insight({ serviceName: "B", severity: "warning", weeksAffected: 1 }),
      ],
      "Global",
    );
    expect(cards.map((c) => `${c.name}:${c.worst}`)).toEqual(["B:urgent", "A:info"]);
  });

  it.each([
    [{ title: "Charge de travail sous tension", value: 2.14, delta: -0.4 }, "Charge de travail 2.1/5 (-0.4)"],
    [{ title: "Voda en baisse", value: 3, delta: 0 }, "Voda 3.0/5"],
    [{ title: "Management sous tension", delta: 0.25 }, "Management (+0.3)"],
  ])("dimension chip %o", (over, text) => {
    expect(dimensionChip(insight({ type: "mood_category_low", ...over }))).toBe(text);
  });
});
