// The manager space's demo: fifty more colleagues who check in every week, so that the
// published statistics of the last twelve weeks show the whole range of the anonymity rule and
// of the signals. With the roster's people:
//   - every top-level service and six teams have at least five working respondents every week,
//     and every published scope's people outside its published teams are none or at least five
//     (Produit & Technologie's own people with Données & IA, Commercial's own with the closed
//     Lyon office, Opérations' own): all of them are published;
//   - "Données & IA" (three people) is always withheld;
//   - signals: sales chronically overloaded ("Charge de travail sous tension"), finance's
//     management under strain for the last three weeks, marketing's mood falling last week
//     only, design's collaboration at its best.
// Their check-ins come with the reward's ledger entries (same ids as the reward's), so the
// replayed trigger credits nothing twice; the manager statistics are counted and published
// from the check-ins by the server logic at its next start.
#include <array>
#include <cmath>

#include "seed/checkin_history.h"
#include "seed/demo_layers.h"
#include "seed/demo_person.h"

namespace kelvari::seed {

namespace {

struct Newcomer {
  const char* first;
  const char* last;
  const char* team;
};

// clang-format off
const Newcomer kNewcomers[] = {
    {"Margaux", "Renaud", "direction"}, {"Victor", "Picard", "direction"}, {"Juliette", "Lemaire", "direction"},
    {"Adam", "Roche", "direction"}, {"Clara", "Colin", "direction"},
    {"Baptiste", "Vidal", "produit"}, {"Eva", "Caron", "produit"}, {"Axel", "Masson", "produit"},
    {"Lou", "Marchand", "produit"},
    {"Mila", "Dumas", "donnees"},
    {"Antoine", "Brun", "commercial"}, {"Lucie", "Giraud", "commercial"}, {"Simon", "Aubert", "commercial"},
    {"Agathe", "Lucas", "commercial"}, {"Robin", "Rey", "commercial"},
    {"Maxime", "Barbier", "operations"}, {"Ambre", "Arnaud", "operations"}, {"Valentin", "Meunier", "operations"},
    {"Romane", "Hubert", "operations"}, {"Samuel", "Carpentier", "operations"},
    {"Noé", "Leclerc", "developpement"}, {"Léna", "Gaillard", "developpement"}, {"Ethan", "Bertin", "developpement"},
    {"Charlotte", "Poirier", "developpement"}, {"Tristan", "Fleury", "developpement"},
    {"Capucine", "Moulin", "design"}, {"Martin", "Lacroix", "design"}, {"Alix", "Benoit", "design"},
    {"Oscar", "Noël", "design"}, {"Iris", "Dupuis", "design"},
    {"Quentin", "Lemoine", "ventes"}, {"Pauline", "Renard", "ventes"}, {"Bruno", "Collet", "ventes"},
    {"Marine", "Prévost", "ventes"}, {"Kevin", "Royer", "ventes"},
    {"Nina", "Huet", "marketing"}, {"Yanis", "Leblanc", "marketing"}, {"Sacha", "Charpentier", "marketing"},
    {"Elise", "Guillot", "marketing"}, {"Félix", "Berger", "marketing"},
    {"Océane", "Perrot", "rh"}, {"Thomas", "Schmitt", "rh"}, {"Laura", "Gautier", "rh"},
    {"Mathis", "Morin", "rh"}, {"Diane", "Langlois", "rh"},
    {"Hélène", "Baron", "finance"}, {"Jérôme", "Riviere", "finance"}, {"Céline", "Dupont", "finance"},
    {"Loïc", "Millet", "finance"}, {"Sophie", "Chauvin", "finance"},
};
// clang-format on

// Each team's usual answers (charge, collaboration, management, engagement, clarteAutonomie)
// `weeks_ago` weeks before this one.
std::array<double, 5> levels(const std::string& team, int weeks_ago) {
  if (team == "ventes") return {1.0, 3.0, 2.8, 3.0, 2.8};                    // chronic overload
  if (team == "finance") return {3.2, 3.4, weeks_ago <= 3 ? 1.0 : 3.6, 3.2, 3.5};  // recurring
  if (team == "marketing") {                                                   // punctual drop
    if (weeks_ago == 1) return {2.6, 2.8, 2.6, 2.7, 2.8};
    return {4.0, 4.2, 4.0, 4.1, 4.0};
  }
  if (team == "design") return {4.0, 5.0, 4.3, 4.4, 4.0};  // positive
  if (team == "rh") return {3.6, 4.0, 3.9, 3.8, 3.7};
  if (team == "developpement") return {3.2, 3.8, 3.6, 3.7, 3.9};
  if (team == "direction") return {3.6, 4.0, 4.1, 4.2, 4.0};
  return {3.4, 3.6, 3.5, 3.6, 3.5};
}

// A small person-and-week variation around the team's level that keeps every answer in 1..5.
WeekEntry steady_week(const std::string& team, int person, int weeks_ago) {
  static constexpr double kJitter[] = {-0.4, 0.0, 0.4, -0.2, 0.2};
  WeekEntry e;
  e.status = "working";
  const auto l = levels(team, weeks_ago);
  for (size_t d = 0; d < l.size(); ++d) {
    const double v = l[d] + kJitter[(person + weeks_ago + static_cast<int>(d)) % 5];
    e.answers[d] = static_cast<int>(std::clamp(std::lround(v), 1L, 5L));
  }
  return e;
}

std::string ascii_email(const DemoPerson& p) {
  // demo_uid is "demo-first-last": the address is first.last.
  std::string slug = demo_uid(p).substr(5);
  slug[slug.find('-')] = '.';
  return slug + "@demo.kelvari.test";
}

LayerContent build(const LayerInput& input) {
  LayerContent out;
  const wire::Time created = demo_created_at(input.today);
  int index = 0;
  for (const auto& n : kNewcomers) {
    DemoPerson p{n.first, n.last, "", n.first, "employee", false, n.team, {}, true, 3.5, 0.0};
    p.email = ascii_email(p);
    const std::string uid = demo_uid(p);
    const std::string team = n.team;
    const int person = index++;
    PersonHistory history = history_of(input.org_id, uid, team, input.today, 1,
                                       [&](Random&, int weeks_ago) { return steady_week(team, person, weeks_ago); });
    add_person(out, input.org_id, p, created, kWelcomeCoins + history.coins);
    for (auto& d : history.ledger) out.documents.push_back(std::move(d));
    for (auto& d : history.checkins) out.documents.push_back(std::move(d));
  }
  return out;
}

}  // namespace

SeedLayer manager_layer() { return {"manager", build}; }

}  // namespace kelvari::seed
