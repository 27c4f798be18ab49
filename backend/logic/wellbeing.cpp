#include "logic/wellbeing.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvari::logic {

namespace {

void read_amount(const char* name, std::int64_t& into) {
  const char* text = std::getenv(name);
  if (!text || !*text) return;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
  if (ec != std::errc() || *end != '\0' || value < 0 || value > 100000) {
    std::fprintf(stderr, "[wellbeing] %s=\"%s\" is not a whole number from 0 to 100000; keeping %lld\n", name, text,
                 static_cast<long long>(into));
    return;
  }
  into = value;
}

}  // namespace

WellbeingSettings wellbeing_settings_from_environment() {
  WellbeingSettings s;
  read_amount("KELVARI_CHECKIN_REWARD_WORKING", s.reward.working);
  read_amount("KELVARI_CHECKIN_REWARD_ABSENCE", s.reward.absence);
  return s;
}

void register_wellbeing(functions::Runtime& runtime, const WellbeingSettings& settings) {
  // Reward first: the pulse recomputed after a check-in then already sees its credit.
  register_checkin_reward(runtime, settings.reward);
  register_engagement(runtime, settings.engagement);
  register_checkin_reminder(runtime, settings.reminder);
}

}  // namespace kelvari::logic
