import { describe, expect, it } from "vitest";
import type { CheckinRecord } from "../core/checkinModel";
import { computeWeeklyTrend, dimensionSeries, dimensionTiles, barColor, barHeight, trendChip, formatValue, utcMondayKey } from "./moodTrend";
import { areaPath, dateLabel, dateLabelIndices, pointX, smoothPath, valueLabelY, valueY } from "./chartGeometry";
import { parseTab } from "./dashboardTabs";
import { DIMENSIONS } from "./dimensions";

const checkin = (monday: string, status: string, score?: number, answers?: Record<string, number>): CheckinRecord => ({
  id: monday,
  weekKey: "",
  weekStart: new Date(`${monday}T00:00:00Z`),
  submittedAt: new Date(`${monday}T09:00:00Z`),
  status,
  score,
  answers,
});

describe("weekly trend", () => {
  it.each([
    ["3.2 then 3.6", [checkin("2025-01-06", "working", 3.2), checkin("2025-01-13", "working", 3.6)], 3.6, 3.2, 0.4, "↗ +0.4 vs sem. dernière"],
    ["two equal weeks", [checkin("2025-01-06", "working", 3), checkin("2025-01-13", "working", 3)], 3, 3, 0, "= stable vs sem. dernière"],
    ["a single week", [checkin("2025-01-13", "working", 4)], 4, null, null, "= stable vs sem. dernière"],
    ["leave then 4", [checkin("2025-01-13", "working", 4), checkin("2025-01-06", "on_leave")], 4, 2.5, 1.5, "↗ +1.5 vs sem. dernière"],
    ["4.2 then 3.9", [checkin("2025-01-06", "working", 4.2), checkin("2025-01-13", "working", 3.9)], 3.9, 4.2, -0.3, "↘ -0.3 vs sem. dernière"],
    ["nothing", [], null, null, null, "= stable vs sem. dernière"],
  ])("%s", (_, list, current, previous, delta, chip) => {
    const trend = computeWeeklyTrend(list);
    expect(trend.currentWeekAvg).toBe(current);
    expect(trend.previousWeekAvg).toBe(previous);
    expect(trend.delta).toBe(delta);
    expect(trendChip(trend.delta).text).toBe(chip);
  });

  it("orders weeks, fills an absence from the closest earlier real week, clamps scores, keeps the first status of a week", () => {
    const trend = computeWeeklyTrend([
      checkin("2025-01-20", "sick"),
      checkin("2025-01-13", "on_leave"),
      checkin("2025-01-06", "working", 7),
      checkin("2024-12-30", "working", 2),
      checkin("2024-12-30", "working", 3),
      checkin("2025-01-27", "on_leave"),
      checkin("2025-01-27", "working", 4),
    ]);
    expect(trend.data).toEqual([
      { weekStart: "2024-12-30", status: "working", avg: 2.5 },
      { weekStart: "2025-01-06", status: "working", avg: 5 },
      { weekStart: "2025-01-13", status: "on_leave", avg: 5 },
      { weekStart: "2025-01-20", status: "sick", avg: 5 },
      { weekStart: "2025-01-27", status: "on_leave", avg: 4 },
    ]);
  });

  it("groups by the UTC Monday (a Sunday goes back six days)", () => {
    expect(utcMondayKey(new Date("2025-01-19T23:00:00Z"))).toBe("2025-01-13");
    expect(utcMondayKey(new Date("2025-01-13T00:00:00Z"))).toBe("2025-01-13");
  });
});

describe("dimension series and tiles", () => {
  const a = (v: number) => ({ charge: v, collaboration: 3, management: 3, engagement: 3, clarteAutonomie: 3 });
  const newestFirst = [
    checkin("2025-01-20", "on_leave"),
    checkin("2025-01-13", "working", 3, a(5)),
    checkin("2025-01-06", "working", 3, a(2)),
    checkin("2024-12-30", "working", 3, { collaboration: 4 }),
  ];

  it("series: working answers of the dimension, oldest first, missing answers skipped", () => {
    expect(dimensionSeries(newestFirst, "charge")).toEqual([
      { date: "2025-01-06", value: 2 },
      { date: "2025-01-13", value: 5 },
    ]);
  });

  it("tiles: the newest working check-in's answers with the answered history oldest first", () => {
    const tiles = dimensionTiles(newestFirst, DIMENSIONS.map((d) => d.key));
    expect(tiles.map((t) => t.key)).toEqual(["charge", "collaboration", "management", "engagement", "clarteAutonomie"]);
    expect(tiles[0]).toEqual({ key: "charge", value: 5, history: [null, 2, 5] });
    expect(dimensionTiles([checkin("2025-01-20", "on_leave")], ["charge"])).toEqual([]);
  });

  it.each([
    [5, "#34d399", 100],
    [4, "#34d399", 80],
    [3, "#fbbf24", 60],
    [2, "#fb923c", 40],
    [1, "#f87171", 20],
    [null, "rgba(148,163,184,0.25)", 12],
  ])("bar for %s", (v, color, height) => {
    expect(barColor(v)).toBe(color);
    expect(barHeight(v)).toBe(height);
  });
});

describe("weekly chart geometry", () => {
  it.each([
    [0, 2, 30],
    [1, 2, 784],
    [1, 3, 407],
    [3, 4, 784],
  ])("x of point %i of %i = %f", (i, n, x) => expect(pointX(i, n)).toBe(x));

  it.each([
    [1, 192],
    [5, 28],
    [3, 110],
    [2.5, 130.5],
  ])("y of value %f = %f", (v, y) => expect(valueY(v)).toBe(y));

  it.each([
    [28, 48],
    [47.9, 67.9],
    [48, 34],
    [192, 178],
  ])("label of a point at y %f sits at %f", (y, label) => expect(valueLabelY(y)).toBeCloseTo(label, 10));

  it("the curve's control points sit halfway across at the heights of the segment's ends", () => {
    const pts = [
      { x: 30, y: 192 },
      { x: 407, y: 28 },
      { x: 784, y: 110 },
    ];
    expect(smoothPath(pts)).toBe("M 30 192 C 218.5 192, 218.5 28, 407 28 C 595.5 28, 595.5 110, 784 110");
    expect(areaPath(pts).endsWith("L 784 192 L 30 192 Z")).toBe(true);
  });

  it.each([
    [1, [0]],
    [2, [0, 1]],
    [6, [0, 1, 2, 3, 4, 5]],
    [10, [0, 2, 4, 6, 8, 9]],
    [12, [0, 3, 6, 9, 11]],
    [24, [0, 5, 10, 15, 20, 23]],
  ])("date labels for %i points", (n, indices) => {
    const picked = dateLabelIndices(n);
    expect(picked).toEqual(indices);
    expect(picked.length).toBeLessThanOrEqual(6);
  });

  it.each([
    ["2025-01-13", "13 jan"],
    ["2025-02-03", "3 fev"],
    ["2025-08-25", "25 aout"],
    ["2025-12-29", "29 dec"],
  ])("date label %s → %s", (iso, label) => expect(dateLabel(iso)).toBe(label));

  it.each([
    [4, "4"],
    [3.6, "3.6"],
    [2.55, "2.5"],
  ])("value %f is shown as %s", (v, text) => expect(formatValue(v)).toBe(text));
});

describe("dashboard tabs", () => {
  it.each([
    [null, "mood"],
    ["teamgifts", "teamgifts"],
    ["pronos", "pronos"],
    ["nope", "mood"],
  ])("tab=%s opens %s", (value, tab) => expect(parseTab(value)).toBe(tab));
});
