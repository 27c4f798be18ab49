#pragma once
// Small pieces every port needs the same way: reading an on/off setting from the environment,
// and the per-launch secret that page calls through the bridge must carry.

#include <string>

namespace kelvari::platform {

// True when the variable is set to anything but "" or "0".
bool env_flag(const char* name);

// 128 random bits as hex; only the script the shell injects knows it, so frames that are not
// ours (embedded players, maps) cannot call native commands even though they reach the channel.
std::string random_bridge_nonce();

}  // namespace kelvari::platform
