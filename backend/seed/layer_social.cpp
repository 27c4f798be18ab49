// Gifts, invitations and leaderboards: ten weeks of completed gifts between the active
// colleagues (most of them public, two thanked), with both ledger entries the gift settling
// writes (same ids, so it finds the work done) and the balances they move; the celebration of
// yesterday's gift still waiting on Hugo Petit's wallet; the invitations the colleague picker
// shows; the leaderboards of this month and the two before.
//
// Camille Martin (employee@) ends at 130 ɱ with nothing dated this week, so the well-being flow
// sees "+80 cette sem." after its check-in.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "seed/demo_layers.h"
#include "seed/demo_roster.h"
#include "seed/seed_random.h"
#include "seed/wire_values.h"

namespace kelvari::seed {

namespace {

using namespace std::chrono;
using wire::Json;

constexpr int kGiftWeeks = 10;
constexpr size_t kGifts = 120;
constexpr std::int64_t kWelcomeCoins = 100;  // every balance's first credit (organisation layer)
constexpr std::int64_t kEmployeeGoal = 130;
const char* kEmployeeEmail = "employee@demo.kelvari.test";

const char* kMessages[] = {
    "Merci pour ton aide sur la mise en production !",
    "Bravo pour ta présentation de ce matin, très claire.",
    "Merci d'avoir pris le relais pendant mes congés.",
    "Pour ta patience avec mes questions sur le tableau de bord 🙏",
    "Super boulot sur la refonte de l'accueil !",
    "Merci pour le café et les bons conseils ☕",
    "Félicitations pour la signature du contrat !",
    "Merci d'avoir relu mon rapport si vite.",
    "Pour ton énergie pendant l'atelier d'équipe.",
    "Un grand merci pour le coup de main sur le déménagement des bureaux.",
    "Bravo pour ta première démo client !",
    "Merci pour ta bonne humeur toute la semaine 😊",
    "Pour avoir débloqué le bug qui nous bloquait depuis lundi.",
    "Merci pour l'organisation du déjeuner d'équipe !",
    "Chapeau pour la migration des données, sans une seule panne.",
    "Merci de m'avoir formé sur le nouvel outil.",
    "Pour ton écoute pendant une semaine compliquée. Merci.",
    "Bravo pour les chiffres du trimestre !",
};

const char* kThanks[] = {"Merci à toi, ça me touche beaucoup !", "Avec plaisir, on refait ça quand tu veux 😄"};

std::string name_of(const DemoPerson& p) { return p.pseudo.empty() ? p.first_name + " " + p.last_name : p.pseudo; }

struct Gift {
  std::string id;
  const DemoPerson* from;
  const DemoPerson* to;
  std::int64_t amount;
  wire::Time at;
  std::string message;
  bool is_public;
  bool celebrated = false;  // still waiting on the receiver's wallet
};

std::string gift_id(int n) {
  char id[24];
  std::snprintf(id, sizeof id, "demo-gift-%03d", n);
  return id;
}

// The gifts, oldest first. Candidates are drawn, then taken in date order as long as the giver
// holds the amount (welcome coins and what they received before), so no balance goes below
// zero at any moment.
std::vector<Gift> plan_gifts(sys_days today) {
  std::vector<const DemoPerson*> people;
  const DemoPerson* employee = nullptr;
  for (const auto& p : demo_people()) {
    if (!p.active) continue;
    people.push_back(&p);
    if (p.email == kEmployeeEmail) employee = &p;
  }
  const sys_days first_day = today - days{7 * kGiftWeeks};
  const int days_until_yesterday = static_cast<int>((today - first_day).count()) - 1;
  Random rng(fnv1a("gifts"));
  auto candidate = [&](const DemoPerson* from, const DemoPerson* to, std::int64_t amount, sys_days day) {
    const wire::Time at = wire::Time{day} + hours{8 + rng.below(10)} + minutes{rng.below(60)};
    return Gift{{}, from, to, amount, at, kMessages[rng.below(std::size(kMessages))], rng.unit() < 0.7};
  };
  // Camille: +30 overall, all of it more than a month ago (her pulse starts with her first
  // check-in, and this week shows no movement).
  std::vector<Gift> drawn = {candidate(people[0], employee, 20, first_day + days{3}),
                             candidate(employee, people[3], 10, first_day + days{20}),
                             candidate(people[5], employee, 20, first_day + days{31})};
  // Yesterday evening, Léa thanked Hugo: his wallet still holds the celebration.
  const DemoPerson* lea = nullptr;
  const DemoPerson* hugo = nullptr;
  for (auto* p : people) {
    if (p->first_name == "Léa" && p->last_name == "Bernard") lea = p;
    if (p->first_name == "Hugo" && p->last_name == "Petit") hugo = p;
  }
  drawn.push_back({{}, lea, hugo, 15, wire::Time{today - days{1}} + hours{17},
                   "Merci Hugo pour le coup de main sur le tableau de bord !", true, true});
  while (drawn.size() < kGifts) {
    const DemoPerson* from = people[rng.below(static_cast<int>(people.size()))];
    const DemoPerson* to = people[rng.below(static_cast<int>(people.size()))];
    if (from == to || from == employee || to == employee) continue;
    drawn.push_back(candidate(from, to, 5 * (1 + rng.below(6)), first_day + days{rng.below(days_until_yesterday + 1)}));
  }
  std::sort(drawn.begin(), drawn.end(), [](const Gift& a, const Gift& b) { return a.at < b.at; });

  std::map<const DemoPerson*, std::int64_t> balance;
  for (auto* p : people) balance[p] = kWelcomeCoins;
  std::vector<Gift> gifts;
  for (const Gift& g : drawn) {
    if (balance[g.from] < g.amount) continue;
    balance[g.from] -= g.amount;
    balance[g.to] += g.amount;
    gifts.push_back(g);
  }
  for (size_t i = 0; i < gifts.size(); ++i) gifts[i].id = gift_id(static_cast<int>(i + 1));
  return gifts;
}

Json gift_fields(const std::string& org_id, const Gift& g, const char* status, bool with_names) {
  Json f = {{"orgId", wire::string(org_id)},
            {"senderUid", wire::string(demo_uid(*g.from))},
            {"receiverUid", wire::string(demo_uid(*g.to))},
            {"amount", wire::integer(g.amount)},
            {"message", wire::string(g.message)},
            {"isPublic", wire::boolean(g.is_public)},
            {"status", wire::string(status)},
            {"thanked", wire::boolean(false)},
            {"thankMessage", wire::null_value()},
            {"thankedAt", wire::null_value()},
            {"isRead", wire::boolean(false)},
            {"readAt", wire::null_value()},
            {"createdAt", wire::timestamp(g.at)}};
  if (with_names) {
    f["completedAt"] = wire::timestamp(g.at + seconds{1});
    f["senderName"] = wire::string(name_of(*g.from));
    f["senderPhotoURL"] = wire::null_value();
    f["receiverName"] = wire::string(name_of(*g.to));
    f["receiverPhotoURL"] = wire::null_value();
    f["reactions"] = wire::map(Json::object());
    f["reactionCounts"] = wire::map(Json::object());
    f["commentCount"] = wire::integer(0);
  }
  return f;
}

SeedDocument ledger_entry(const std::string& org_id, const Gift& g, bool outgoing) {
  const DemoPerson& owner = outgoing ? *g.from : *g.to;
  const DemoPerson& other = outgoing ? *g.to : *g.from;
  return {"orgs/" + org_id + "/users/" + demo_uid(owner) + "/ledger/gift-" + g.id,
          {{"type", wire::string(outgoing ? "transfer_out" : "transfer_in")},
           {"source", wire::string("gift")},
           {"amount", wire::integer(g.amount)},
           {"counterpartUid", wire::string(demo_uid(other))},
           {"giftId", wire::string(g.id)},
           {"createdAt", wire::timestamp(g.at + seconds{1})}}};
}

void add_gifts(const LayerInput& input, LayerContent& out) {
  const std::string& org = input.org_id;
  std::map<std::string, std::int64_t> moved;
  std::vector<Gift> gifts = plan_gifts(input.today);
  int thanked = 0;
  for (auto it = gifts.rbegin(); it != gifts.rend(); ++it) {
    const Gift& g = *it;
    SeedDocument doc{"orgs/" + org + "/gifts/" + g.id, gift_fields(org, g, "completed", true)};
    // The two newest public gifts of more than a week ago were thanked.
    if (thanked < 2 && g.is_public && g.at < wire::Time{input.today - days{7}}) {
      doc.fields["thanked"] = wire::boolean(true);
      doc.fields["thankMessage"] = wire::string(kThanks[thanked]);
      doc.fields["thankedAt"] = wire::timestamp(g.at + hours{2});
      ++thanked;
    }
    out.documents.push_back(std::move(doc));
    out.documents.push_back(ledger_entry(org, g, true));
    out.documents.push_back(ledger_entry(org, g, false));
    moved[demo_uid(*g.from)] -= g.amount;
    moved[demo_uid(*g.to)] += g.amount;
    if (g.celebrated)
      out.field_sets.push_back({"orgs/" + org + "/wallets/" + demo_uid(*g.to), "pendingCelebration",
                                wire::map({{"amount", wire::integer(g.amount)}, {"sources", wire::strings({"gift"})}})});
  }
  for (const auto& [uid, amount] : moved)
    if (amount != 0) out.increments.push_back({"orgs/" + org + "/users/" + uid, "ruviRodos", amount});

}

SeedDocument invitation(const std::string& org, const std::string& id, const std::string& first, const std::string& last,
                        const std::string& email, const char* status, wire::Time created, wire::Time expires,
                        std::int64_t renewals) {
  return {"orgs/" + org + "/invitations/" + id,
          {{"email", wire::string(email)},
           {"firstName", wire::string(first)},
           {"lastName", wire::string(last)},
           {"status", wire::string(status)},
           {"invitedByUid", wire::string("demo-claire-dubois")},
           {"createdAt", wire::timestamp(created)},
           {"expiresAt", wire::timestamp(expires)},
           {"remindersSent", wire::array({wire::timestamp(created + days{3})})},
           {"manualRemindersSent", wire::array({})},
           {"renewCount", wire::integer(renewals)},
           {"updatedAt", wire::timestamp(created)}}};
}

void add_invitations(const LayerInput& input, LayerContent& out) {
  const std::string& org = input.org_id;
  const wire::Time morning = wire::Time{input.today} + hours{9};
  // The first ends 36 hours after this morning: "2j restants" for most of the day.
  out.documents.push_back(invitation(org, "demo-inv-margaux-lemoine", "Margaux", "Lemoine", "margaux.lemoine@exemple.fr",
                                     "pending", morning - days{5} - hours{12}, morning + hours{36}, 0));
  out.documents.push_back(invitation(org, "demo-inv-antoine-dupuis", "Antoine", "Dupuis", "antoine.dupuis@exemple.fr",
                                     "pending", morning - days{1}, morning + days{6}, 0));
  out.documents.push_back(invitation(org, "demo-inv-sophie-marchand", "Sophie", "Marchand", "sophie.marchand@exemple.fr",
                                     "expired", morning - days{12}, morning - days{5}, 0));
  out.documents.push_back(invitation(org, "demo-inv-lea-bernard", "Léa", "Bernard", "lea.bernard@demo.kelvari.test",
                                     "accepted", morning - days{7 * 13}, morning - days{7 * 12}, 0));
  // An active member invited again under their address in other case: the picker shows them once.
  out.documents.push_back(invitation(org, "demo-inv-hugo-petit", "Hugo", "Petit", "Hugo.Petit@Demo.Kelvari.TEST",
                                     "pending", morning - days{2}, morning + days{5}, 1));
}

std::string month_key(sys_days day) {
  const year_month_day ymd{day};
  char key[8];
  std::snprintf(key, sizeof key, "%04d-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()));
  return key;
}

// A month's leaderboards with plausible scores (the current one is rebuilt from the data by the
// server logic shortly after start).
void add_leaderboards(const LayerInput& input, LayerContent& out) {
  std::map<std::string, std::string> team_names;
  for (const auto& t : demo_teams()) team_names[t.id] = t.name;
  const year_month_day today{input.today};
  for (int back = 0; back < 3; ++back) {
    const sys_days first{(today.year() / today.month() / 1) - months{back}};
    const std::string month = month_key(first);
    Random rng(fnv1a("leaderboard " + month));
    struct Row {
      const DemoPerson* p;
      double score;
      int wins, played;
    };
    std::vector<Row> rows;
    for (const auto& p : demo_people())
      if (p.active) rows.push_back({&p, std::round((20 + rng.unit() * 140) * 10) / 10, rng.below(4), 0});
    for (auto& r : rows) r.played = r.wins + rng.below(5);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.score > b.score; });

    std::vector<Json> individual;
    std::map<std::string, std::pair<double, int>> teams;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      individual.push_back(wire::map({{"uid", wire::string(demo_uid(*r.p))},
                                      {"displayName", wire::string(name_of(*r.p))},
                                      {"photoURL", wire::null_value()},
                                      {"activityScore", wire::real(r.score)},
                                      {"rank", wire::integer(static_cast<std::int64_t>(i + 1))},
                                      {"serviceName", wire::string(team_names[r.p->primary_team])},
                                      {"primaryServiceId", wire::string(r.p->primary_team)}}));
      teams[r.p->primary_team].first += r.score;
      teams[r.p->primary_team].second += 1;
    }
    std::vector<std::pair<std::string, double>> team_scores;
    for (const auto& [id, t] : teams) team_scores.emplace_back(id, std::round(t.first / t.second * 10) / 10);
    std::sort(team_scores.begin(), team_scores.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<Json> team_entries;
    for (size_t i = 0; i < team_scores.size(); ++i)
      team_entries.push_back(wire::map({{"serviceId", wire::string(team_scores[i].first)},
                                        {"serviceName", wire::string(team_names[team_scores[i].first])},
                                        {"teamScore", wire::real(team_scores[i].second)},
                                        {"memberCount", wire::integer(teams[team_scores[i].first].second)},
                                        {"rank", wire::integer(static_cast<std::int64_t>(i + 1))}}));
    const wire::Time stamp = wire::Time{back == 0 ? input.today : sys_days{year_month_day{first} + months{1}}};
    out.documents.push_back({"orgs/" + input.org_id + "/leaderboards/monthly_" + month,
                             {{"orgId", wire::string(input.org_id)},
                              {"month", wire::string(month)},
                              {"individual", wire::array(individual)},
                              {"teams", wire::array(team_entries)},
                              {"participantCount", wire::integer(static_cast<std::int64_t>(rows.size()))},
                              {"updatedAt", wire::timestamp(stamp)}}});

    // The games ranking: the players with a game that month, by wins.
    std::vector<const Row*> players;
    for (const auto& r : rows)
      if (r.played > 0) players.push_back(&r);
    std::sort(players.begin(), players.end(), [](const Row* a, const Row* b) {
      return a->wins != b->wins ? a->wins > b->wins : a->played > b->played;
    });
    std::vector<Json> game_rows;
    std::map<std::string, std::int64_t> team_wins;
    for (const Row* r : players) {
      game_rows.push_back(wire::map({{"uid", wire::string(demo_uid(*r->p))},
                                     {"displayName", wire::string(name_of(*r->p))},
                                     {"photoURL", wire::null_value()},
                                     {"wins", wire::integer(r->wins)},
                                     {"gamesPlayed", wire::integer(r->played)}}));
      team_wins[r->p->primary_team] += r->wins;
    }
    std::vector<std::pair<std::string, std::int64_t>> ordered(team_wins.begin(), team_wins.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<Json> game_teams;
    for (const auto& [id, wins] : ordered)
      game_teams.push_back(wire::map({{"serviceId", wire::string(id)},
                                      {"serviceName", wire::string(team_names[id])},
                                      {"totalScore", wire::integer(wins)}}));
    out.documents.push_back({"orgs/" + input.org_id + "/leaderboards/blindtest_" + month,
                             {{"orgId", wire::string(input.org_id)},
                              {"month", wire::string(month)},
                              {"individual", wire::array(game_rows)},
                              {"teams", wire::array(game_teams)},
                              {"updatedAt", wire::timestamp(stamp)}}});
  }
}

LayerContent build(const LayerInput& input) {
  LayerContent out;
  add_gifts(input, out);
  add_invitations(input, out);
  add_leaderboards(input, out);
  return out;
}

}  // namespace

SeedLayer social_layer() { return {"social", build}; }

}  // namespace kelvari::seed
