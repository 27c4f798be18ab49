#include "seed/demo_seed.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "auth/account_store.h"
#include "core/value_json.h"
#include "store/document_store.h"

namespace kelvari::seed {

namespace {

backend::Result<std::vector<fs::Write>> to_writes(const DemoOrg& org) {
  std::vector<fs::Write> writes;
  writes.reserve(org.documents.size());
  for (const auto& doc : org.documents) {
    auto path = fs::ResourcePath::parse(doc.path);
    auto fields = fs::fields_from_json(doc.fields);
    if (!path || !fields)
      return backend::Error{"documents", "demo document " + doc.path + " is malformed"};
    fs::Write w;
    w.kind = fs::Write::Kind::set;
    w.path = std::move(path.value());
    w.fields = std::move(fields.value());
    // Never replace something that exists: the organisation check below makes this the rare
    // case of a half-deleted demo, where keeping people's data matters more than completeness.
    w.precondition = fs::Precondition::must_exist(false);
    writes.push_back(std::move(w));
  }
  return writes;
}

// Creates the missing accounts. Each creation hashes its password with Argon2id (~150 ms), so a
// few threads share the work; the account store hashes outside its lock.
backend::Status create_accounts(auth::AccountStore& accounts, const DemoOrg& org, const std::string& password,
                                SeedReport& report) {
  std::vector<const SeedAccount*> missing;
  for (const auto& a : org.accounts) {
    if (accounts.find_by_email(a.email) || accounts.find_by_uid(a.uid)) ++report.accounts_kept;
    else missing.push_back(&a);
  }
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::optional<backend::Error> failure;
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
      else if (!failure) failure = backend::Error{"accounts", "cannot create demo account " + a.email + ": " + created.error().message};
    }
  };
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::thread> pool;
  for (size_t t = 1; t < std::min(threads, missing.size()); ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  if (failure) return *failure;
  return backend::success();
}

}  // namespace

backend::Result<SeedReport> seed_demo_org(fs::DocumentStore& store, auth::AccountStore& accounts,
                                          const SeedOptions& options) {
  const DemoOrg org = build_demo_org(options);
  SeedReport report;
  report.lines = demo_account_lines(org);

  if (auto created = create_accounts(accounts, org, options.password, report); !created) return created.error();

  auto org_path = fs::ResourcePath::parse("orgs/" + org.org_id);
  if (!org_path) return backend::Error{"documents", "invalid organisation id " + org.org_id};
  auto existing = store.get(org_path.value());
  if (!existing) return backend::Error{"documents", existing.error().message};
  if (existing->document) {
    report.organisation_existed = true;
    return report;
  }

  auto writes = to_writes(org);
  if (!writes) return writes.error();
  auto committed = store.commit(writes.value());
  if (!committed) return backend::Error{"documents", committed.error().message};
  report.documents_written = writes->size();
  return report;
}

}  // namespace kelvari::seed
