import type { Service, ServiceNode } from "./types";

const collator = new Intl.Collator("fr", { sensitivity: "base" });

/** Teams that are not switched off (isActive is anything but false). */
export function activeServices<T extends Service>(services: T[]): T[] {
  return services.filter((s) => s.isActive !== false);
}

/**
 * The active teams as a tree. A team without a parent, or whose parent is not among the
 * active teams, is a root; every level is sorted by name.
 */
export function buildServiceTree(services: Service[]): ServiceNode[] {
  const kept = activeServices(services);
  const nodes = new Map<string, ServiceNode>(kept.map((s) => [s.id, { ...s, children: [] }]));
  const roots: ServiceNode[] = [];
  for (const node of nodes.values()) {
    const parent = node.parentId != null && node.parentId !== node.id ? nodes.get(node.parentId) : undefined;
    if (parent) parent.children.push(node);
    else roots.push(node);
  }
  // A parent cycle (A under B under A) leaves its members unreachable from any root: lift
  // them to the top instead of losing them.
  const reachable = new Set<string>();
  const mark = (n: ServiceNode) => {
    if (reachable.has(n.id)) return;
    reachable.add(n.id);
    n.children.forEach(mark);
  };
  roots.forEach(mark);
  for (const node of nodes.values()) {
    if (reachable.has(node.id)) continue;
    const parent = nodes.get(node.parentId!);
    if (parent) parent.children = parent.children.filter((c) => c !== node);
    roots.push(node);
    mark(node);
  }
  const sort = (list: ServiceNode[]) => {
    list.sort((a, b) => collator.compare(a.name ?? "", b.name ?? ""));
    list.forEach((n) => sort(n.children));
  };
  sort(roots);
  return roots;
}
