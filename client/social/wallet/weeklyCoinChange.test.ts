import { describe, expect, it } from "vitest";
import { Timestamp } from "firebase/firestore";
import { localWeekStart, weeklyNetChange } from "./weeklyCoinChange";

// Local times: the week starts on the local Monday at 00:00.
const t = (y: number, m: number, d: number, h = 0, min = 0) => Timestamp.fromDate(new Date(y, m - 1, d, h, min));

describe("week's coin change", () => {
  const now = new Date(2025, 0, 15, 10); // Wednesday 15 January 2025
  const weekStart = localWeekStart(now);

  it("the week starts on the local Monday at 00:00, also seen from a Sunday", () => {
    expect(weekStart).toEqual(new Date(2025, 0, 13));
    expect(localWeekStart(new Date(2025, 0, 19, 23, 59))).toEqual(new Date(2025, 0, 13));
    expect(localWeekStart(new Date(2025, 0, 13, 0, 0))).toEqual(new Date(2025, 0, 13));
  });

  it.each([
    ["last Sunday 23:00 is out", [{ type: "earn", amount: 80, createdAt: t(2025, 1, 12, 23) }], 0],
    ["this Monday 00:00 is in", [{ type: "earn", amount: 80, createdAt: t(2025, 1, 13, 0) }], 80],
    [
      "earn and transfer_in add, spend and transfer_out subtract (absolute amounts)",
      [
        { type: "earn", amount: 80, createdAt: t(2025, 1, 14) },
        { type: "transfer_in", amount: 10, createdAt: t(2025, 1, 14) },
        { type: "spend", amount: -15, createdAt: t(2025, 1, 14) },
        { type: "transfer_out", amount: 5, createdAt: t(2025, 1, 14) },
      ],
      70,
    ],
    ["other types and entries without a time are ignored", [{ type: "bonus", amount: 50, createdAt: t(2025, 1, 14) }, { type: "earn", amount: 20 }], 0],
    ["a net loss", [{ type: "spend", amount: 30, createdAt: t(2025, 1, 14) }], -30],
  ])("%s", (_, entries, change) => expect(weeklyNetChange(entries, weekStart)).toBe(change));
});
