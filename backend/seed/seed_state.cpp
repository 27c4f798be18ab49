#include "seed/seed_state.h"

#include "seed/demo_layers.h"
#include "seed/demo_roster.h"
#include "store/document_store.h"

namespace kelvari::seed {

namespace {

const fs::Value* top_field(const fs::Document& doc, const std::string& name) {
  auto it = doc.fields.find(name);
  return it == doc.fields.end() ? nullptr : &it->second;
}

bool is_string(const fs::Value* v, const std::string& text) {
  return v && v->type() == fs::Value::Type::string && v->as_string() == text;
}

Result<std::optional<fs::Document>> read(fs::DocumentStore& store, const std::string& path) {
  auto parsed = fs::ResourcePath::parse(path);
  if (!parsed) return Status{StatusCode::internal, "invalid seed path " + path};
  auto got = store.get(parsed.value());
  if (!got) return got.error();
  return std::move(got->document);
}

// The seed of before layers wrote the organisation "Kelvari Démo" with the roster's first
// person (the administrator) as a profile at their demo uid.
Result<bool> written_by_first_seed(fs::DocumentStore& store, const std::string& org_id,
                                            const fs::Document& organisation) {
  if (!is_string(top_field(organisation, "name"), "Kelvari Démo")) return false;
  const DemoPerson& admin = demo_people().front();
  auto profile = read(store, "orgs/" + org_id + "/users/" + demo_uid(admin));
  if (!profile) return profile.error();
  return profile->has_value() && is_string(top_field(**profile, "email"), admin.email);
}

}  // namespace

std::string seed_state_path(const std::string& org_id) { return "orgs/" + org_id + "/_seed/state"; }

Result<DemoState> read_demo_state(fs::DocumentStore& store, const std::string& org_id) {
  DemoState state;
  auto organisation = read(store, "orgs/" + org_id);
  if (!organisation) return organisation.error();
  if (!organisation->has_value()) return state;

  const fs::Value* marker = top_field(**organisation, kDemoMarker);
  if (!marker || marker->type() != fs::Value::Type::boolean || !marker->as_boolean()) {
    auto first = written_by_first_seed(store, org_id, **organisation);
    if (!first) return first.error();
    state.status = *first ? DemoStatus::first_seed : DemoStatus::not_demo;
    if (*first) state.applied.insert(layers_of_the_first_seed().begin(), layers_of_the_first_seed().end());
    return state;
  }

  state.status = DemoStatus::seeded;
  auto recorded = read(store, seed_state_path(org_id));
  if (!recorded) return recorded.error();
  if (recorded->has_value()) {
    const fs::Value* layers = top_field(**recorded, kAppliedLayers);
    if (layers && layers->is_map())
      for (const auto& [name, when] : layers->as_map()) state.applied.insert(name);
  }
  return state;
}

}  // namespace kelvari::seed
