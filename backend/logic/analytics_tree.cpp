#include "logic/analytics_tree.h"

#include <algorithm>
#include <functional>
#include <set>

namespace kelvari::logic {

void WeekCounts::add(const WeekCounts& other) {
  working += other.working;
  on_leave += other.on_leave;
  sick += other.sick;
  for (size_t d = 0; d < sums.size(); ++d) sums[d] += other.sums[d];
}

int ScopeTree::scope_of_service(const std::string& service_id) const {
  auto owner = service_scope.find(service_id);
  if (owner == service_scope.end()) return 0;
  return index.at(owner->second);
}

ScopeTree build_scope_tree(const std::vector<ServiceInfo>& services) {
  std::map<std::string, const ServiceInfo*> by_id;
  for (const auto& s : services) by_id[s.id] = &s;

  // The nearest active service at or above `id` ("" when none), following parentId with a
  // guard against cycles in hand-edited data.
  auto nearest_active = [&](const std::string& id) -> std::string {
    std::set<std::string> seen;
    std::optional<std::string> at = id;
    while (at && !seen.contains(*at)) {
      seen.insert(*at);
      auto it = by_id.find(*at);
      if (it == by_id.end()) return "";
      if (it->second->active) return *at;
      at = it->second->parent_id;
    }
    return "";
  };

  ScopeTree tree;
  tree.nodes.push_back({kGlobalScope, "", -1, {}, {}, {}, 0, 0});
  tree.index[kGlobalScope] = 0;
  // Each active service hangs below its parent's nearest active service (or global).
  std::map<std::string, std::vector<std::string>> children_of;  // "" = global
  for (const auto& [id, s] : by_id) {
    if (!s->active) continue;
    std::string parent = s->parent_id ? nearest_active(*s->parent_id) : "";
    if (parent == id) parent = "";  // a service that names itself as parent
    children_of[parent].push_back(id);
  }
  // Breadth-first from global, so every node follows its parent; services caught in a parentId
  // cycle are never reached and count as unknown.
  std::vector<std::string> queue = {""};
  for (size_t q = 0; q < queue.size(); ++q) {
    const std::string& parent_id = queue[q];
    int parent = parent_id.empty() ? 0 : tree.index.at(parent_id);
    for (const auto& child : children_of[parent_id]) {
      if (tree.index.contains(child)) continue;
      int at = static_cast<int>(tree.nodes.size());
      tree.nodes.push_back({child, by_id[child]->name, parent, {}, {}, {}, 0, 0});
      tree.index[child] = at;
      tree.nodes[parent].children.push_back(at);
      queue.push_back(child);
    }
  }
  for (const auto& [id, s] : by_id) {
    std::string owner = nearest_active(id);
    if (!owner.empty() && tree.index.contains(owner)) tree.service_scope[id] = owner;
  }
  return tree;
}

void add_counts(ScopeTree& tree, const std::string& service_id, const WeekCounts& counts) {
  tree.nodes[service_id.empty() ? 0 : tree.scope_of_service(service_id)].own.add(counts);
}

void add_member(ScopeTree& tree, const std::string& service_id) {
  ++tree.nodes[service_id.empty() ? 0 : tree.scope_of_service(service_id)].own_members;
}

void sum_up(ScopeTree& tree) {
  for (auto& n : tree.nodes) {
    n.total = n.own;
    n.members = n.own_members;
  }
  for (size_t i = tree.nodes.size(); i-- > 1;) {
    ScopeNode& n = tree.nodes[i];
    tree.nodes[n.parent].total.add(n.total);
    tree.nodes[n.parent].members += n.members;
  }
}

int effective_threshold(std::optional<long long> setting) {
  if (!setting || *setting < kDefaultAnonymityThreshold) return kDefaultAnonymityThreshold;
  return static_cast<int>(std::min<long long>(*setting, 1'000'000));
}

namespace {

// The largest published scopes strictly inside `node`: published children, and inside
// withheld children, their largest published scopes.
void maximal_published(const ScopeTree& tree, const std::vector<bool>& published, int node, std::vector<int>& out) {
  for (int child : tree.nodes[node].children) {
    if (published[child]) out.push_back(child);
    else maximal_published(tree, published, child, out);
  }
}

bool residual_too_small(int residual, int threshold) { return residual > 0 && residual < threshold; }

}  // namespace

std::vector<bool> disclose(const ScopeTree& tree, const std::vector<std::vector<int>>& populations,
                           std::vector<bool> eligible, int threshold) {
  std::vector<bool>& published = eligible;
  // Children come after parents, so walking backwards settles every sub-scope first.
  for (size_t i = tree.nodes.size(); i-- > 0;) {
    if (!published[i]) continue;
    std::vector<int> inside;
    maximal_published(tree, published, static_cast<int>(i), inside);
    for (;;) {
      bool holds = true;
      for (const auto& pop : populations) {
        int residual = pop[i];
        for (int s : inside) residual -= pop[s];
        if (residual_too_small(residual, threshold)) holds = false;
      }
      if (holds) break;
      auto smallest = std::min_element(inside.begin(), inside.end(), [&](int a, int b) {
        for (const auto& pop : populations)
          if (pop[a] != pop[b]) return pop[a] < pop[b];
        return tree.nodes[a].key < tree.nodes[b].key;
      });
      int withheld = *smallest;
      inside.erase(smallest);
      published[withheld] = false;
      maximal_published(tree, published, withheld, inside);
    }
  }
  return published;
}

Disclosure decide_disclosure(const ScopeTree& tree, int threshold) {
  const size_t n = tree.nodes.size();
  std::vector<int> working(n), respondents(n), absences(n);
  std::vector<bool> eligible(n);
  for (size_t i = 0; i < n; ++i) {
    const WeekCounts& c = tree.nodes[i].total;
    working[i] = c.working;
    respondents[i] = c.respondents();
    absences[i] = c.absences();
    eligible[i] = c.working >= threshold;
  }
  Disclosure d;
  d.figures = disclose(tree, {working, respondents}, eligible, threshold);
  std::vector<bool> split_eligible(n);
  for (size_t i = 0; i < n; ++i) split_eligible[i] = d.figures[i] && absences[i] >= threshold;
  d.absence_split = disclose(tree, {absences}, split_eligible, threshold);
  return d;
}

}  // namespace kelvari::logic
