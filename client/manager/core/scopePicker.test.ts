import { describe, expect, it } from "vitest";
import type { ServiceNode } from "../../core/session/types";
import { alertDots, pickerRows } from "./scopePicker";
import type { RankedInsight } from "./insights";

const node = (id: string, children: ServiceNode[] = []): ServiceNode => ({ id, name: id, parentId: null, children });
// top → child → grandchild → great-grandchild
const branch = [node("top", [node("child", [node("grand", [node("great")])])])];

const ids = (rows: ReturnType<typeof pickerRows>): string[] => rows.flatMap((r) => [r.node.id, ...ids(r.children)]);

describe("scope picker branches", () => {
  it.each([
    ["only the great-grandchild allowed: nothing shown", ["great"], []],
    ["the grandchild allowed: the whole path down to it", ["grand"], ["top", "child", "grand"]],
    ["the top allowed, nothing below", ["top"], ["top"]],
    ["the child allowed", ["child"], ["top", "child"]],
  ])("%s", (_, allowed, shown) => {
    expect(ids(pickerRows(branch, new Set(allowed)))).toEqual(shown);
  });
});

describe("alert dots", () => {
  const insight = (serviceId: string, severity: RankedInsight["severity"]) =>
    ({ serviceId, severity, type: "x", title: "x" }) as RankedInsight;
  it("critical wins over warning; info and success give none", () => {
    const dots = alertDots([insight("a", "warning"), insight("a", "critical"), insight("b", "warning"), insight("c", "success")]);
    expect(Object.fromEntries(dots)).toEqual({ a: "red", b: "amber" });
  });
});
