import { describe, expect, it } from "vitest";
import type { ServiceRef } from "../core/insights";
import { measuredPulseChange, metricOf, teamCount, teamRows, writtenChange, writtenValue } from "./teamDetails";

const services: ServiceRef[] = [
  { id: "p", name: "Produit", parentId: null },
  { id: "dev", name: "Développement", parentId: "p" },
  { id: "back", name: "Backend", parentId: "dev" },
  { id: "design", name: "Design", parentId: "p" },
  { id: "etudes", name: "Études", parentId: "p" },
];
const allowed = ["p", "dev", "back", "design", "etudes"];

describe("team details", () => {
  it.each([
    [null, "pulse"],
    ["bogus", "pulse"],
    ["mood", "mood"],
    ["participation", "participation"],
  ])("metric=%s → %s", (key, metric) => expect(metricOf(key)).toBe(metric));

  it("rows below the scope, indented by level, in French order of their paths, members by primary team", () => {
    const rows = teamRows({
      scope: "p",
      metric: "participation",
      allowed,
      services,
      primaryServiceIds: ["dev", "back", "back", "design", undefined, "p"],
      documents: new Map([["design", { pulse: { checkin: { rate: 66.7, trend: 2.4 } }, analytics: null }]]),
    });
    expect(rows.map((r) => `${r.serviceName}:${r.level}:${r.memberCount}`)).toEqual([
      "Design:0:1",
      "Développement:0:3",
      "Backend:1:2",
      "Études:0:0",
    ]);
    const design = rows[0];
    expect(writtenValue("participation", design.value!)).toBe("67%");
    expect(writtenChange("participation", design.delta!)).toBe("+2%");
    expect(rows[1]).toMatchObject({ hasNoData: true, value: null });
  });

  it("a history ending 58, 61 gives +3.0 whatever pulseDelta says; the week in progress (null) gives none", () => {
    expect(measuredPulseChange({ pulseHistory: [{ weekId: "a", value: 58 }, { weekId: "b", value: 61 }] })).toBe(3);
    expect(measuredPulseChange({ pulseHistory: [{ weekId: "a", value: 61 }, { weekId: "b", value: null }] })).toBeNull();
    const [row] = teamRows({
      scope: "dev",
      metric: "pulse",
      allowed,
      services,
      primaryServiceIds: [],
      documents: new Map([
        ["back", { pulse: { pulseScore: 61, pulseDelta: -5 }, analytics: { pulseHistory: [{ value: 58 }, { value: 61 }] } }],
      ]),
    });
    expect(writtenChange("pulse", row.delta!)).toBe("+3.0");
  });

  it("a leaf scope lists no team", () => {
    const rows = teamRows({ scope: "back", metric: "pulse", allowed, services, primaryServiceIds: [], documents: new Map() });
    expect(rows).toEqual([]);
    expect(teamCount(rows.length)).toBe("0 équipes");
    expect(teamCount(1)).toBe("1 équipe");
  });

  it("mood without mood.global is missing", () => {
    const [row] = teamRows({
      scope: "dev",
      metric: "mood",
      allowed,
      services,
      primaryServiceIds: [],
      documents: new Map([["back", { pulse: { pulseScore: 50 }, analytics: null }]]),
    });
    expect(row.value).toBeNull();
  });
});
