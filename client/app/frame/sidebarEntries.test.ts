import { describe, expect, it } from "vitest";
import { EMPLOYEE_ENTRIES, isEntryActive, managerEntries } from "./sidebarEntries";

describe("sidebar active entry", () => {
  it.each([
    ["/dashboard?tab=mood", "/dashboard", null, true],
    ["/dashboard?tab=mood", "/dashboard", "mood", true],
    ["/dashboard?tab=mood", "/dashboard", "games", false],
    ["/dashboard?tab=games", "/dashboard", "games", true],
    ["/dashboard?tab=games", "/dashboard", null, false],
    ["/dashboard?tab=mood", "/checkin", null, false],
    ["/manager/live", "/manager/live", null, true],
    ["/manager/live", "/manager/live/team", null, true],
    ["/manager/live", "/manager/lively", null, false],
    ["/manager/insights", "/manager/live", null, false],
  ])("%s on %s (tab %s) → %s", (target, path, tab, active) => {
    expect(isEntryActive(target, path, tab)).toBe(active);
  });

  it("only one employee entry is active on /dashboard without a tab", () => {
    expect(EMPLOYEE_ENTRIES.filter((e) => isEntryActive(e.to, "/dashboard", null)).map((e) => e.label)).toEqual(["Voda"]);
  });

  it.each([
    ["admin", ["Live", "Tendances", "Insights", "Actions", "Rapports"]],
    ["manager", ["Live", "Tendances", "Insights", "Actions"]],
    [undefined, ["Live", "Tendances", "Insights", "Actions"]],
  ])("manager entries for role %s", (role, labels) => {
    expect(managerEntries(role).map((e) => e.label)).toEqual(labels);
  });
});
