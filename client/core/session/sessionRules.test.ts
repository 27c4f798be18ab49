import { describe, expect, it } from "vitest";
import { buildServiceTree } from "./serviceTree";
import { allowedServiceIds, canAccessManagerMode, defaultServiceId, teamWithDescendants, viewModeForPath } from "./viewModeScope";
import { PSEUDO_LENGTH_MESSAGE, avatarInitials, validatePseudo } from "./userRules";
import type { Service, ServiceNode } from "./types";

const team = (id: string, parentId: string | null, name = id, isActive?: boolean): Service => ({ id, parentId, name, isActive });

// Tech ─┬─ Web ── Front
//       └─ Data
// Sales (inactive) ── Retail
// Ops (parent "gone" is missing)
const TEAMS: Service[] = [
  team("tech", null, "Tech"),
  team("web", "tech", "Web"),
  team("data", "tech", "Data"),
  team("front", "web", "Front"),
  team("sales", null, "Sales", false),
  team("retail", "sales", "Retail"),
  team("ops", "gone", "Ops"),
];
const ACTIVE = TEAMS.filter((t) => t.isActive !== false);

const shape = (nodes: ServiceNode[]): unknown => nodes.map((n) => (n.children.length ? { [n.id]: shape(n.children) } : n.id));

describe("team tree", () => {
  it("roots teams whose parent is inactive or missing, and sorts every level by name", () => {
    expect(shape(buildServiceTree(TEAMS))).toEqual([
      "ops",
      "retail",
      { tech: ["data", { web: ["front"] }] },
    ]);
  });

  it("sorts with the French collation (accents and case ignored)", () => {
    const tree = buildServiceTree([team("b", null, "équipe B"), team("a", null, "Equipe A"), team("c", null, "zèbre")]);
    expect(tree.map((n) => n.name)).toEqual(["Equipe A", "équipe B", "zèbre"]);
  });

  it("does not lose teams caught in a parent cycle", () => {
    const tree = buildServiceTree([team("x", "y"), team("y", "x")]);
    const ids: string[] = [];
    const walk = (n: ServiceNode[]) => n.forEach((m) => (ids.push(m.id), walk(m.children)));
    walk(tree);
    expect(ids.sort()).toEqual(["x", "y"]);
  });
});

describe("view mode scope", () => {
  const admin = { role: "admin" };
  const manager = { role: "manager", primaryServiceId: "tech" };
  const flagged = { role: "employee", isManager: true, primaryServiceId: "web" };
  const managerNoPrimary = { role: "manager" };
  const employee = { role: "employee", primaryServiceId: "web" };
  const scope = { allServiceIds: ["data", "front"] };

  it.each([
    { name: "admin sees every active team", user: admin, scope: null, allowed: ["tech", "web", "data", "front", "retail", "ops"], def: null },
    { name: "manager with a scope", user: manager, scope, allowed: ["data", "front"], def: "data" },
    { name: "manager with an empty scope → primary team and descendants", user: manager, scope: { allServiceIds: [] }, allowed: ["tech", "web", "data", "front"], def: "tech" },
    { name: "manager without scope → primary team and descendants", user: manager, scope: null, allowed: ["tech", "web", "data", "front"], def: "tech" },
    { name: "isManager flag without scope", user: flagged, scope: null, allowed: ["web", "front"], def: "web" },
    { name: "manager without primary team sees all", user: managerNoPrimary, scope: null, allowed: ["tech", "web", "data", "front", "retail", "ops"], def: "tech" },
    { name: "plain employee sees nothing", user: employee, scope: null, allowed: [], def: "web" },
  ])("$name", ({ user, scope: s, allowed, def }) => {
    const ids = allowedServiceIds(user, ACTIVE, s);
    expect(ids).toEqual(allowed);
    expect(defaultServiceId(user, ids)).toBe(def);
  });

  it("lists the primary team, its children, then each child's own list", () => {
    const teams = [team("r", null), team("a", "r"), team("b", "r"), team("a1", "a"), team("a2", "a"), team("a11", "a1"), team("b1", "b")];
    expect(teamWithDescendants("r", teams)).toEqual(["r", "a", "b", "a1", "a2", "a11", "b1"]);
  });

  it.each([
    [{ role: "admin" }, true],
    [{ role: "manager" }, true],
    [{ role: "employee", isManager: true }, true],
    [{ role: "employee" }, false],
    [null, false],
  ])("manager space for %j → %s", (user, can) => {
    expect(canAccessManagerMode(user)).toBe(can);
  });

  it.each([
    ["/manager", "manager"],
    ["/manager/live", "manager"],
    ["/dashboard", "user"],
    ["/account", "user"],
  ])("%s is the %s space", (path, mode) => {
    expect(viewModeForPath(path)).toBe(mode);
  });
});

describe("pseudo validation", () => {
  it.each([
    ["  ab  ", null],
    ["abc", "abc"],
    ["  abc ", "abc"],
    ["x".repeat(50), "x".repeat(50)],
    ["x".repeat(51), null],
    ["😀😀😀", "😀😀😀"],
  ])("%j → %j", (input, expected) => {
    if (expected === null) {
      expect(() => validatePseudo(input)).toThrow(
        expect.objectContaining({ name: "FirestoreServiceError", code: "invalid-argument", message: PSEUDO_LENGTH_MESSAGE }),
      );
    } else {
      expect(validatePseudo(input)).toBe(expected);
    }
  });
});

describe("avatar initials", () => {
  it.each([
    ["juju", "Julie Martin", "JU"],
    [undefined, "Julie Martin", "JU"],
    ["", "", "?"],
    [undefined, undefined, "?"],
  ])("initials of pseudo %j / name %j → %s", (pseudo, name, initials) => {
    expect(avatarInitials(pseudo, name)).toBe(initials);
  });
});
