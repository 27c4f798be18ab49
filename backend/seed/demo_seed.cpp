#include "seed/demo_seed.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "auth/account_store.h"
#include "core/value_json.h"
#include "seed/demo_layers.h"
#include "seed/seed_state.h"
#include "store/document_store.h"

namespace kelvari::seed {

namespace {

using fs::Value;

Result<fs::ResourcePath> path_of(const std::string& text) {
  auto path = fs::ResourcePath::parse(text);
  if (!path) return Status{StatusCode::internal, "demo document path " + text + " is malformed"};
  return std::move(path.value());
}

fs::Timestamp now() {
  using namespace std::chrono;
  return fs::Timestamp::from_micros(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// Sets only `fields` listed in `mask`, creating the document when absent.
fs::Write merge(fs::ResourcePath path, fs::Map fields, std::vector<fs::FieldPath> mask) {
  fs::Write w;
  w.kind = fs::Write::Kind::set;
  w.path = std::move(path);
  w.fields = std::move(fields);
  w.update_mask = std::move(mask);
  return w;
}

// Records the layers as applied, in the commit that applies them.
Result<fs::Write> record_layers(const std::string& org_id, const std::vector<std::string>& names) {
  auto path = path_of(seed_state_path(org_id));
  if (!path) return path.error();
  fs::Map applied;
  std::vector<fs::FieldPath> mask;
  const Value at = Value::timestamp(now());
  for (const auto& name : names) {
    applied[name] = at;
    mask.push_back(fs::FieldPath({kAppliedLayers, name}));
  }
  return merge(std::move(path.value()), {{kAppliedLayers, Value::map(std::move(applied))}}, std::move(mask));
}

Result<std::vector<fs::Write>> document_writes(const LayerContent& content) {
  std::vector<fs::Write> writes;
  for (const auto& doc : content.documents) {
    auto path = path_of(doc.path);
    if (!path) return path.error();
    auto fields = fs::fields_from_json(doc.fields);
    if (!fields) return Status{StatusCode::internal, "demo document " + doc.path + " is malformed"};
    fs::Write w;
    w.kind = fs::Write::Kind::set;
    w.path = std::move(path.value());
    w.fields = std::move(fields.value());
    w.precondition = fs::Precondition::must_exist(false);  // never replace anything
    writes.push_back(std::move(w));
  }
  return writes;
}

// The path of a document that exists, or nullopt when it does not (a demo member deleted since
// has no balance to credit and no wallet to set).
Result<std::optional<fs::ResourcePath>> existing_document(fs::DocumentStore& store, const std::string& text) {
  auto path = path_of(text);
  if (!path) return path.error();
  auto existing = store.get(path.value());
  if (!existing) return existing.error();
  if (!existing->document) return std::optional<fs::ResourcePath>{};
  return std::optional<fs::ResourcePath>{std::move(path.value())};
}

// A change to a document that must still exist when the layer commits.
fs::Write change_of(fs::ResourcePath path, fs::Map fields, std::vector<fs::FieldPath> mask) {
  fs::Write w = merge(std::move(path), std::move(fields), std::move(mask));
  w.precondition = fs::Precondition::must_exist(true);
  return w;
}

// Increments of documents that exist.
Result<std::vector<fs::Write>> increment_writes(fs::DocumentStore& store, const LayerContent& content) {
  std::vector<fs::Write> writes;
  for (const auto& inc : content.increments) {
    auto path = existing_document(store, inc.path);
    if (!path) return path.error();
    if (!path.value()) continue;
    fs::Write w = change_of(std::move(*path.value()), {}, {});
    w.transforms.push_back({fs::FieldPath({inc.field}), fs::FieldTransform::Kind::increment, Value::integer(inc.amount), {}});
    writes.push_back(std::move(w));
  }
  return writes;
}

// Fields set on documents that exist.
Result<std::vector<fs::Write>> field_set_writes(fs::DocumentStore& store, const LayerContent& content) {
  std::vector<fs::Write> writes;
  for (const auto& set : content.field_sets) {
    auto path = existing_document(store, set.path);
    if (!path) return path.error();
    if (!path.value()) continue;
    auto fields = fs::fields_from_json(nlohmann::json{{set.field, set.value}});
    if (!fields) return Status{StatusCode::internal, "demo field " + set.field + " of " + set.path + " is malformed"};
    writes.push_back(change_of(std::move(*path.value()), std::move(fields.value()), {fs::FieldPath({set.field})}));
  }
  return writes;
}

// Creates the missing accounts. Each creation hashes its password with Argon2id (~150 ms), so a
// few threads share the work; the account store hashes outside its lock.
Status create_accounts(auth::AccountStore& accounts, const std::vector<SeedAccount>& wanted,
                                const std::string& password, SeedReport& report) {
  std::vector<const SeedAccount*> missing;
  for (const auto& a : wanted) {
    if (!accounts.find_by_email(a.email) && !accounts.find_by_uid(a.uid)) missing.push_back(&a);
  }
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::optional<Status> failure;
  auto work = [&] {
    for (size_t i = next++; i < missing.size(); i = next++) {
      const SeedAccount& a = *missing[i];
      auth::NewAccount n;
      n.email = a.email;
      n.password = password;
      n.uid = a.uid;
      n.claims = a.claims;
      n.display_name = a.display_name;
      auto created = accounts.create(n);
      std::lock_guard lock(mutex);
      if (created) ++report.accounts_created;
      else if (!failure) failure = created.error().with_context("cannot create demo account " + a.email);
    }
  };
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::thread> pool;
  for (size_t t = 1; t < std::min(threads, missing.size()); ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  if (failure) return *failure;
  return Status::OK();
}

Status apply_layer(fs::DocumentStore& store, auth::AccountStore& accounts, const SeedOptions& options,
                            const SeedLayer& layer, SeedReport& report) {
  const LayerContent content = layer.build({options.org_id, options.today});
  if (auto created = create_accounts(accounts, content.accounts, options.password, report); !created)
    return created;
  auto writes = document_writes(content);
  if (!writes) return writes.error();
  const std::size_t documents = writes->size();
  auto increments = increment_writes(store, content);
  if (!increments) return increments.error();
  for (auto& w : increments.value()) writes->push_back(std::move(w));
  auto field_sets = field_set_writes(store, content);
  if (!field_sets) return field_sets.error();
  for (auto& w : field_sets.value()) writes->push_back(std::move(w));
  auto record = record_layers(options.org_id, {layer.name});
  if (!record) return record.error();
  writes->push_back(std::move(record.value()));

  auto committed = store.commit(writes.value());
  if (!committed) return committed.error().with_context("layer " + layer.name);
  report.documents_written += documents;
  report.layers_applied.push_back(layer.name);
  return Status::OK();
}

// Marks an organisation of the seed before layers as the seed's and records what it holds.
Status record_first_seed(fs::DocumentStore& store, const std::string& org_id) {
  auto org_path = path_of("orgs/" + org_id);
  if (!org_path) return org_path.error();
  fs::Write mark = merge(std::move(org_path.value()), {{kDemoMarker, Value::boolean(true)}}, {fs::FieldPath({kDemoMarker})});
  mark.precondition = fs::Precondition::must_exist(true);
  auto record = record_layers(org_id, layers_of_the_first_seed());
  if (!record) return record.error();
  auto committed = store.commit({std::move(mark), std::move(record.value())});
  if (!committed) return committed.error().with_context("recording the first seed");
  return Status::OK();
}

}  // namespace

Result<SeedReport> seed_demo_org(fs::DocumentStore& store, auth::AccountStore& accounts,
                                          const SeedOptions& options, std::span<const SeedLayer> layers) {
  SeedReport report;
  auto state = read_demo_state(store, options.org_id);
  if (!state) return state.error();
  switch (state->status) {
    case DemoStatus::not_demo:
      report.organisation_existed = report.not_a_demo = true;
      return report;
    case DemoStatus::absent:
      if (!options.create_if_absent) return report;
      break;
    case DemoStatus::first_seed:
      if (auto recorded = record_first_seed(store, options.org_id); !recorded) return recorded;
      report.first_seed_recorded = true;
      report.organisation_existed = true;
      break;
    case DemoStatus::seeded:
      report.organisation_existed = true;
      break;
  }
  for (const SeedLayer& layer : layers) {
    if (state->applied.contains(layer.name)) continue;
    if (auto applied = apply_layer(store, accounts, options, layer, report); !applied) return applied;
  }
  // Building every layer costs a few milliseconds: a start with nothing to do skips it (the
  // start message then lists the accounts from the account store).
  if (!options.create_if_absent && report.layers_applied.empty()) return report;
  const DemoOrg demo = build_demo_org(options, layers);
  std::size_t present = 0;
  for (const auto& a : demo.accounts) present += accounts.find_by_email(a.email) || accounts.find_by_uid(a.uid);
  report.accounts_kept = present - std::min(present, report.accounts_created);
  report.lines = demo_account_lines(demo);
  return report;
}

Result<SeedReport> seed_demo_org(fs::DocumentStore& store, auth::AccountStore& accounts,
                                          const SeedOptions& options) {
  return seed_demo_org(store, accounts, options, demo_layers());
}

}  // namespace kelvari::seed
