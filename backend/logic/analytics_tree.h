#pragma once
// The scopes of an organisation's manager statistics for one week and the anonymity decision
// over them.
//
// Scopes: "global" (everybody) and every active service, whose scope is its subtree through
// `parentId` over all service documents. An inactive service gets no scope of its own: its
// check-ins and members count for its nearest active ancestor (and upwards). A check-in whose
// service is unknown counts for "global" only.
//
// Disclosure: a scope's figures are published when it has at least T working respondents and
// no reader can isolate fewer than T people by subtracting published scopes from each other.
// Published scopes form a tree (each inside its nearest published ancestor), so what can be
// isolated are exactly the residuals: a scope's people outside its largest published
// sub-scopes. Every published scope's residual must therefore be 0 or at least T, for each
// population that its figures sum over. Bottom-up, a residual of 1…T−1 is mended by
// withholding the scope's smallest published sub-scope, then the next, until it holds (it
// always does: with every sub-scope withheld the residual is the whole scope, ≥ T).
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvari::logic {

inline constexpr int kDefaultAnonymityThreshold = 5;
inline constexpr const char* kGlobalScope = "global";
inline constexpr std::array<const char*, 5> kMoodDimensions = {"charge", "collaboration", "management",
                                                               "engagement", "clarteAutonomie"};

// What a week's check-ins add up to, for one service or one scope.
struct WeekCounts {
  int working = 0, on_leave = 0, sick = 0;
  std::array<double, 5> sums{};  // per dimension (order of kMoodDimensions), working check-ins only

  int absences() const { return on_leave + sick; }
  int respondents() const { return working + absences(); }
  void add(const WeekCounts& other);
};

struct ServiceInfo {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  bool active = true;
};

struct ScopeNode {
  std::string key;   // "global" or the service id
  std::string name;  // the service's name ("" for global)
  int parent = -1;   // index of the enclosing scope; -1 for global
  std::vector<int> children;
  WeekCounts own;    // counted here and in no child scope
  WeekCounts total;  // the whole scope
  int own_members = 0, members = 0;
};

// nodes[0] is "global"; every node comes after its parent. Children are in service-id order.
struct ScopeTree {
  std::vector<ScopeNode> nodes;
  std::map<std::string, int> index;  // scope key → node

  // The scope a service's people count for directly: the service itself when active, else its
  // nearest active ancestor, else global (unknown services too).
  int scope_of_service(const std::string& service_id) const;
  std::map<std::string, std::string> service_scope;  // service id → key of the scope it counts in
};

ScopeTree build_scope_tree(const std::vector<ServiceInfo>& services);

// Adds one service's counts (a week accumulator; "" = no service) and members.
void add_counts(ScopeTree& tree, const std::string& service_id, const WeekCounts& counts);
void add_member(ScopeTree& tree, const std::string& service_id);
// Sums own counts up the tree into `total` and `members`.
void sum_up(ScopeTree& tree);

// The organisation's threshold: settings.anonymityThreshold, default 5, lower values read as 5.
int effective_threshold(std::optional<long long> setting);

struct Disclosure {
  std::vector<bool> figures;        // per node: the week's figures are published
  std::vector<bool> absence_split;  // per node: `onLeave`/`sick` are written
};

// The generic rule: `eligible` scopes start published; then, bottom-up, each published scope's
// residual in every population is made 0 or ≥ threshold by withholding its smallest published
// sub-scopes (by the first population, then the others, then key).
std::vector<bool> disclose(const ScopeTree& tree, const std::vector<std::vector<int>>& populations,
                           std::vector<bool> eligible, int threshold);

// Figures: eligible with ≥ T working respondents; populations working (mood sums) and
// respondents (absence counts). The split: published scopes with ≥ T absences; population the
// absentees.
Disclosure decide_disclosure(const ScopeTree& tree, int threshold);

}  // namespace kelvari::logic
