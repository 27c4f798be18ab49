#include "gifs/gif_catalog.h"

#include <cmath>

namespace kelvari::gifs {

namespace {

constexpr int kFrames = 8;
constexpr double kPi = 3.14159265358979323846;

struct Palette {
  Rgb background, main, accent;
};

const Palette kPalettes[] = {
    {{255, 244, 214}, {249, 115, 22}, {99, 102, 241}},
    {{224, 231, 255}, {99, 102, 241}, {236, 72, 153}},
    {{220, 252, 231}, {34, 197, 94}, {245, 158, 11}},
    {{254, 226, 226}, {239, 68, 68}, {250, 204, 21}},
    {{237, 233, 254}, {139, 92, 246}, {16, 185, 129}},
};

// 0 background, 1 main, 2 accent, 3 white, 4 dark; the rest unused.
std::array<Rgb, 16> palette_of(const Palette& p) {
  std::array<Rgb, 16> out{};
  out.fill(p.background);
  out[0] = p.background;
  out[1] = p.main;
  out[2] = p.accent;
  out[3] = {255, 255, 255};
  out[4] = {31, 41, 55};
  return out;
}

using Frame = std::vector<std::uint8_t>;

void disc(Frame& f, double cx, double cy, double r, std::uint8_t colour) {
  for (int y = 0; y < kGifSize; ++y)
    for (int x = 0; x < kGifSize; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) f[y * kGifSize + x] = colour;
}

void box(Frame& f, int x0, int y0, int x1, int y1, std::uint8_t colour) {
  for (int y = std::max(0, y0); y < std::min(kGifSize, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(kGifSize, x1); ++x) f[y * kGifSize + x] = colour;
}

// One frame (t in [0, 1)) of drawing `kind`.
void draw(Frame& f, int kind, double t) {
  const double c = kGifSize / 2.0;
  switch (kind) {
    case 0:  // a bouncing ball
      disc(f, c, 80 - 55 * std::fabs(std::sin(kPi * t)), 14, 1);
      box(f, 10, 94, 90, 97, 4);
      break;
    case 1: {  // a beating heart
      double s = 1 + 0.15 * std::sin(2 * kPi * t);
      disc(f, c - 12 * s, c - 8 * s, 14 * s, 1);
      disc(f, c + 12 * s, c - 8 * s, 14 * s, 1);
      for (int y = 0; y < kGifSize; ++y)
        for (int x = 0; x < kGifSize; ++x) {
          double dy = (y - (c - 6 * s)) / s, dx = std::fabs(x - c) / s;
          if (dy >= 0 && dy <= 32 && dx <= 26 - dy * 26 / 32) f[y * kGifSize + x] = 1;
        }
      break;
    }
    case 2:  // turning rays
      for (int y = 0; y < kGifSize; ++y)
        for (int x = 0; x < kGifSize; ++x) {
          double a = std::atan2(y - c, x - c) + 2 * kPi * t / 4;
          if (std::fmod(a + 4 * kPi, kPi / 4) < kPi / 8) f[y * kGifSize + x] = 2;
        }
      disc(f, c, c, 18, 1);
      break;
    case 3:  // falling confetti
      for (int i = 0; i < 24; ++i) {
        int x = (i * 37) % 92, y = static_cast<int>((i * 53) % 100 + 100 * t) % 100;
        box(f, x, y, x + 7, y + 4, static_cast<std::uint8_t>(1 + i % 3));
      }
      break;
    case 4:  // rings spreading
      for (int y = 0; y < kGifSize; ++y)
        for (int x = 0; x < kGifSize; ++x) {
          double d = std::hypot(x - c, y - c) - 50 * t;
          if (std::fmod(d + 100, 16) < 5) f[y * kGifSize + x] = d < 0 ? 2 : 1;
        }
      break;
    case 5: {  // a rocket going up
      double y0 = 100 - 130 * t;
      for (int y = 0; y < kGifSize; ++y)
        for (int x = 0; x < kGifSize; ++x) {
          double dy = y - y0, dx = std::fabs(x - c);
          if (dy >= 0 && dy <= 40 && dx <= dy / 3) f[y * kGifSize + x] = 1;
          if (dy > 40 && dy <= 52 && dx <= 6) f[y * kGifSize + x] = 2;
        }
      break;
    }
    case 6:  // equaliser bars
      for (int i = 0; i < 6; ++i) {
        int h = 20 + static_cast<int>(50 * std::fabs(std::sin(kPi * (t + i / 6.0))));
        box(f, 8 + i * 15, 90 - h, 19 + i * 15, 90, static_cast<std::uint8_t>(1 + i % 2));
      }
      break;
    default: {  // a smiling face that winks
      disc(f, c, c, 40, 1);
      bool closed = t >= 0.5 && t < 0.75;
      disc(f, c - 14, c - 10, 5, 4);
      if (closed) box(f, c + 9, c - 11, c + 19, c - 8, 4);
      else disc(f, c + 14, c - 10, 5, 4);
      for (int x = -18; x <= 18; ++x) {
        int y = static_cast<int>(c + 12 + std::sqrt(324.0 - x * x) / 2);
        box(f, static_cast<int>(c) + x, y, static_cast<int>(c) + x + 1, y + 3, 4);
      }
      break;
    }
  }
}

}  // namespace

const std::vector<GifEntry>& gif_entries() {
  static const std::vector<GifEntry> entries = [] {
    const std::vector<std::pair<std::string, std::vector<std::string>>> words = {
        {"Bravo", {"bravo", "félicitations", "super"}},   {"Merci", {"merci", "gratitude"}},
        {"Félicitations", {"félicitations", "bravo"}},    {"Applaudissements", {"applaudissements", "bravo"}},
        {"C'est la fête", {"fête", "joie", "célébration"}}, {"Joyeux anniversaire", {"anniversaire", "fête", "gâteau"}},
        {"Pause café", {"café", "pause"}},                 {"Une petite pause", {"pause", "détente"}},
        {"Bonjour", {"bonjour", "salut", "matin"}},        {"Bonne nuit", {"bonne nuit", "soir", "dodo"}},
        {"Coucou", {"coucou", "salut", "bonjour"}},        {"Super", {"super", "génial", "top"}},
        {"Génial", {"génial", "super", "wow"}},            {"Au top", {"top", "super"}},
        {"Oui", {"oui", "d'accord"}},                      {"Non", {"non"}},
        {"Wow", {"wow", "surprise", "génial"}},            {"Mort de rire", {"rire", "drôle", "lol"}},
        {"Un peu triste", {"triste", "dommage"}},          {"Avec le cœur", {"cœur", "amour", "merci"}},
        {"Plein d'amour", {"amour", "cœur"}},              {"On danse", {"danse", "fête", "musique"}},
        {"Victoire", {"victoire", "gagné", "bravo"}},      {"Le trophée", {"trophée", "victoire", "champion"}},
        {"Grand soleil", {"soleil", "été", "beau temps"}}, {"Jour de pluie", {"pluie", "météo"}},
        {"Vive le week-end", {"week-end", "weekend", "vendredi"}}, {"Lundi matin", {"lundi", "matin", "café"}},
        {"Enfin vendredi", {"vendredi", "week-end"}},      {"Courage", {"courage", "force", "motivation"}},
        {"Bienvenue", {"bienvenue", "accueil", "salut"}},  {"Au revoir", {"au revoir", "départ", "salut"}},
        {"Esprit d'équipe", {"équipe", "ensemble", "collègues"}}, {"En réunion", {"réunion", "travail"}},
        {"Bonne idée", {"idée", "génial"}},                {"Décollage", {"fusée", "lancement", "go"}},
        {"Une étoile", {"étoile", "bravo", "champion"}},   {"En feu", {"feu", "top", "incroyable"}},
        {"Le gâteau", {"gâteau", "anniversaire", "miam"}}, {"Un cadeau", {"cadeau", "surprise", "merci"}},
    };
    std::vector<GifEntry> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::string id = "kv" + std::to_string(100 + i) + "gif";
      out.push_back({id, words[i].first, words[i].second});
    }
    return out;
  }();
  return entries;
}

Animation draw_gif(std::size_t index) {
  Animation a;
  a.width = a.height = kGifSize;
  a.palette = palette_of(kPalettes[index % std::size(kPalettes)]);
  const int kind = static_cast<int>(index % 8);
  for (int i = 0; i < kFrames; ++i) {
    Frame f(kGifSize * kGifSize, 0);
    draw(f, kind, static_cast<double>(i) / kFrames);
    a.frames.push_back(std::move(f));
  }
  return a;
}

}  // namespace kelvari::gifs
