// Which services the scope picker shows, and the alert dot of each.
import type { ServiceNode } from "../../core/session/types";
import type { RankedInsight } from "./insights";

/** Allowed itself, or a child allowed or with an allowed child of its own (two levels down). */
export function showsInPicker(node: ServiceNode, allowed: ReadonlySet<string>): boolean {
  if (allowed.has(node.id)) return true;
  return node.children.some((child) => allowed.has(child.id) || child.children.some((g) => allowed.has(g.id)));
}

export interface PickerRow {
  node: ServiceNode;
  depth: number;
  allowed: boolean;
  /** The children that pass the same test. */
  children: PickerRow[];
}

export function pickerRows(tree: ServiceNode[], allowed: ReadonlySet<string>, depth = 0): PickerRow[] {
  return tree
    .filter((node) => showsInPicker(node, allowed))
    .map((node) => ({ node, depth, allowed: allowed.has(node.id), children: pickerRows(node.children, allowed, depth + 1) }));
}

export type AlertDot = "red" | "amber";

/** Red for a service with a critical insight, amber for one with a warning and no critical. */
export function alertDots(insights: RankedInsight[]): Map<string, AlertDot> {
  const dots = new Map<string, AlertDot>();
  for (const i of insights) {
    if (i.severity === "critical") dots.set(i.serviceId, "red");
    else if (i.severity === "warning" && !dots.has(i.serviceId)) dots.set(i.serviceId, "amber");
  }
  return dots;
}
