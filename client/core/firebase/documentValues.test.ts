import { describe, expect, it } from "vitest";
import { Timestamp, serverTimestamp } from "firebase/firestore";
import { stripUndefined } from "./documentValues";

describe("stripUndefined", () => {
  it("drops absent values at every level and keeps nulls, dates, timestamps and the server-time marker", () => {
    const date = new Date(0);
    const stamp = Timestamp.fromMillis(1000);
    const marker = serverTimestamp();
    const out = stripUndefined({
      a: 1,
      b: undefined,
      c: null,
      d: { e: undefined },
      f: { g: undefined, h: 2 },
      list: [1, undefined, { x: undefined, y: 3 }],
      date,
      stamp,
      marker,
      empty: {},
    });
    expect(out).toEqual({ a: 1, c: null, f: { h: 2 }, list: [1, { y: 3 }], date, stamp, marker, empty: {} });
    expect(out.stamp).toBe(stamp);
    expect(out.marker).toBe(marker);
    expect("teamId" in stripUndefined({ teamId: undefined })).toBe(false);
  });
});
