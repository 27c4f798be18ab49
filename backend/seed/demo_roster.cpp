#include "demo_roster.h"

namespace kelvari::seed {

namespace {

// "Léa" → "lea": user ids stay plain ASCII so they are safe in document ids and paths.
std::string slug(const std::string& text) {
  static const std::pair<const char*, char> folds[] = {
      {"é", 'e'}, {"è", 'e'}, {"ê", 'e'}, {"ë", 'e'}, {"à", 'a'}, {"â", 'a'}, {"ç", 'c'},
      {"î", 'i'}, {"ï", 'i'}, {"ô", 'o'}, {"ö", 'o'}, {"ù", 'u'}, {"û", 'u'}, {"ü", 'u'},
      {"É", 'e'}, {"À", 'a'}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool folded = false;
    for (const auto& [from, to] : folds) {
      const std::string f = from;
      if (text.compare(i, f.size(), f) == 0) {
        out += to;
        i += f.size();
        folded = true;
        break;
      }
    }
    if (folded) continue;
    const char c = text[i++];
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  return out;
}

}  // namespace

std::string demo_uid(const DemoPerson& p) { return "demo-" + slug(p.first_name) + "-" + slug(p.last_name); }

const std::vector<DemoTeam>& demo_teams() {
  static const std::vector<DemoTeam> teams = {
      {"direction", "Direction générale", "", "01"},
      {"produit", "Produit & Technologie", "", "02"},
      {"developpement", "Développement", "produit", "02.01"},
      {"design", "Design", "produit", "02.02"},
      {"donnees", "Données & IA", "produit", "02.03"},
      {"commercial", "Commercial", "", "03"},
      {"ventes", "Ventes", "commercial", "03.01"},
      {"marketing", "Marketing", "commercial", "03.02"},
      {"operations", "Opérations", "", "04"},
      {"rh", "Ressources humaines", "operations", "04.01"},
      {"finance", "Finance", "operations", "04.02"},
      // Closed office: kept for history, hidden from the tree.
      {"agence-lyon", "Agence de Lyon", "commercial", "03.03", false},
  };
  return teams;
}

const std::vector<DemoPerson>& demo_people() {
  // clang-format off
  static const std::vector<DemoPerson> people = {
      {"Claire", "Dubois", "admin@demo.kelvari.test", "Clairette", "admin", false, "direction", {}, true, 3.9, 0.0},
      {"Julien", "Moreau", "manager@demo.kelvari.test", "Juju", "manager", false, "produit", {"developpement"}, true, 3.6, 0.02},
      {"Camille", "Martin", "employee@demo.kelvari.test", "Cam", "employee", false, "developpement", {}, true, 3.5, 0.0, false},
      {"Léa", "Bernard", "lea.bernard@demo.kelvari.test", "Léa B.", "employee", false, "developpement", {}, true, 3.8, 0.01},
      {"Hugo", "Petit", "hugo.petit@demo.kelvari.test", "Hugo P", "employee", true, "developpement", {"donnees"}, true, 3.4, 0.03},
      {"Chloé", "Durand", "chloe.durand@demo.kelvari.test", "Chlo", "employee", false, "developpement", {}, true, 3.1, -0.04},
      {"Lucas", "Leroy", "lucas.leroy@demo.kelvari.test", "Lulu", "employee", false, "developpement", {}, true, 3.7, 0.0},
      {"Manon", "Lefèvre", "manon.lefevre@demo.kelvari.test", "Manou", "employee", false, "design", {}, true, 4.2, 0.01},
      {"Théo", "Girard", "theo.girard@demo.kelvari.test", "Théo G", "employee", true, "design", {}, true, 4.0, 0.0},
      {"Inès", "Roux", "ines.roux@demo.kelvari.test", "Nénès", "employee", false, "design", {}, true, 4.1, -0.01},
      {"Nathan", "Fournier", "nathan.fournier@demo.kelvari.test", "Nat", "employee", false, "donnees", {}, true, 3.6, 0.02},
      {"Sarah", "Bonnet", "sarah.bonnet@demo.kelvari.test", "Sarah B", "employee", false, "donnees", {}, true, 3.3, 0.0},
      {"Louis", "Mercier", "louis.mercier@demo.kelvari.test", "Loulou", "employee", true, "ventes", {"commercial"}, true, 3.2, -0.05},
      {"Emma", "Lambert", "emma.lambert@demo.kelvari.test", "Emmy", "employee", false, "ventes", {}, true, 3.0, -0.06},
      {"Gabriel", "Fontaine", "gabriel.fontaine@demo.kelvari.test", "Gaby", "employee", false, "ventes", {}, true, 2.9, -0.04},
      {"Jade", "Rousseau", "jade.rousseau@demo.kelvari.test", "Jadou", "employee", false, "ventes", {}, true, 3.4, -0.03},
      {"Raphaël", "Vincent", "raphael.vincent@demo.kelvari.test", "Raph", "employee", false, "marketing", {}, true, 3.8, 0.02},
      {"Louise", "Muller", "louise.muller@demo.kelvari.test", "Loulise", "employee", false, "marketing", {}, true, 3.9, 0.0},
      {"Arthur", "Faure", "arthur.faure@demo.kelvari.test", "Tutur", "employee", false, "marketing", {}, true, 3.5, 0.01},
      {"Zoé", "André", "zoe.andre@demo.kelvari.test", "Zozo", "employee", true, "rh", {"operations"}, true, 4.0, 0.0},
      {"Jules", "Blanc", "jules.blanc@demo.kelvari.test", "Juju B", "employee", false, "rh", {}, true, 3.7, 0.01},
      {"Alice", "Guérin", "alice.guerin@demo.kelvari.test", "Lili", "employee", false, "rh", {}, true, 3.6, -0.01},
      {"Maël", "Boyer", "mael.boyer@demo.kelvari.test", "Maël B", "employee", false, "finance", {}, true, 3.3, 0.0},
      {"Lina", "Garnier", "lina.garnier@demo.kelvari.test", "Linou", "employee", false, "finance", {}, true, 3.5, 0.02},
      {"Tom", "Chevalier", "tom.chevalier@demo.kelvari.test", "Tomtom", "employee", false, "finance", {}, true, 3.2, 0.03},
      {"Rose", "François", "rose.francois@demo.kelvari.test", "Rosie", "employee", false, "operations", {}, true, 3.8, 0.0},
      {"Noah", "Gauthier", "noah.gauthier@demo.kelvari.test", "Noé", "employee", false, "operations", {}, true, 3.4, -0.02},
      {"Anna", "Perrin", "anna.perrin@demo.kelvari.test", "Annette", "employee", false, "direction", {}, true, 4.1, 0.0},
      {"Paul", "Robin", "paul.robin@demo.kelvari.test", "Polo", "employee", false, "direction", {"finance"}, true, 3.9, 0.01},
      {"Elsa", "Clément", "elsa.clement@demo.kelvari.test", "Elsa C", "employee", false, "design", {"marketing"}, true, 3.7, 0.0},
      // Left the company: keeps an account and a history, hidden from directories.
      {"Bastien", "Morel", "bastien.morel@demo.kelvari.test", "Bast", "employee", false, "agence-lyon", {}, false, 3.0, -0.05},
  };
  // clang-format on
  return people;
}

}  // namespace kelvari::seed
