import { describe, expect, it } from "vitest";
import { priorityScore, rankInsights, servicesToRead, type ServiceRef } from "./insights";
import type { Insight, WeeklyStats } from "./managerStatsTypes";

const services: ServiceRef[] = [
  { id: "p", name: "Produit", parentId: null },
  { id: "dev", name: "Développement", parentId: "p" },
  { id: "back", name: "Backend", parentId: "dev" },
  { id: "design", name: "Design", parentId: "p" },
  { id: "other", name: "Autre", parentId: null },
];
const insight = (type: string, severity: Insight["severity"], extra: Partial<Insight> = {}): Insight => ({
  type,
  severity,
  title: type,
  ...extra,
});
const docs = (entries: Record<string, WeeklyStats | null>) => new Map(Object.entries(entries));

describe("priority score", () => {
  it.each([
    ["critical, delta −3, 12 members, 4 weeks", insight("x", "critical", { delta: -3, period: "4weeks" }), 12, 62],
    ["success alone", insight("x", "success"), 0, 5],
    ["delta capped at 20, members at 15, historical", insight("x", "critical", { delta: -30, period: "historical" }), 80, 90],
    ["a positive delta adds nothing", insight("x", "warning", { delta: 4 }), 0, 25],
    ["halves round up", insight("x", "info", { delta: -0.25 }), 0, 11],
  ])("%s", (_, i, members, score) => {
    expect(priorityScore(i, members)).toBe(score);
  });
});

describe("services read", () => {
  it.each([
    ["global: every allowed service", null, ["dev", "p", "other"], ["dev", "p", "other"]],
    ["a scope, then its allowed descendants depth first", "p", ["p", "design", "dev", "back"], ["p", "design", "dev", "back"]],
    ["only through allowed parents", "p", ["p", "back", "design"], ["p", "design"]],
  ])("%s", (_, scope, allowed, read) => {
    expect(servicesToRead(scope, allowed, services)).toEqual(read);
  });
});

describe("ranking", () => {
  it("a parent's insight repeated below with the same severity is dropped; another severity stays", () => {
    const same = rankInsights(
      ["p", "dev"],
      docs({ p: { insights: [insight("burnout_risk", "critical")] }, dev: { insights: [insight("burnout_risk", "critical")] } }),
      services,
    );
    expect(same.map((i) => i.serviceId)).toEqual(["dev"]);
    const other = rankInsights(
      ["p", "dev"],
      docs({ p: { insights: [insight("burnout_risk", "critical")] }, dev: { insights: [insight("burnout_risk", "warning")] } }),
      services,
    );
    expect(other.map((i) => `${i.serviceId}:${i.severity}`)).toEqual(["p:critical", "dev:warning"]);
  });

  it("a category signal suppresses the same service's mood decline", () => {
    const ranked = rankInsights(
      ["p"],
      docs({ p: { insights: [insight("mood_decline", "warning"), insight("mood_category_low", "warning")] } }),
      services,
    );
    expect(ranked.map((i) => i.type)).toEqual(["mood_category_low"]);
  });

  it("withheld and missing documents give nothing, even with insights", () => {
    const ranked = rankInsights(
      ["p", "dev", "design"],
      docs({ p: { isAnonymized: true, insights: [insight("x", "critical")] }, dev: null }),
      services,
    );
    expect(ranked).toEqual([]);
  });

  it("enriches with the service, its members and the default period; ties keep the gathering order", () => {
    const ranked = rankInsights(
      ["p", "dev", "ghost"],
      docs({
        p: { memberCount: 0, insights: [insight("a", "info")] },
        dev: { memberCount: 0, insights: [insight("b", "info"), insight("c", "warning")] },
        ghost: { insights: [insight("d", "info")] },
      }),
      services,
    );
    expect(ranked.map((i) => i.type)).toEqual(["c", "a", "b", "d"]);
    expect(ranked[0]).toMatchObject({ serviceName: "Développement", impactedCount: 0, period: "week", priorityScore: 25 });
    expect(ranked[3].serviceName).toBe("Service");
  });
});
