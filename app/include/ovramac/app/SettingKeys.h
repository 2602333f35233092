#pragma once

namespace ovramac::SettingKeys {

// The names the settings are stored under, shared by the state object and the command line.
inline constexpr const char* keepAwake = "keepAwake";
inline constexpr const char* keepAwakeOnlyWhileActive = "keepAwakeOnlyWhileActive";
inline constexpr const char* remoteLauncherEnabled = "remoteLauncherEnabled";
inline constexpr const char* terminal = "terminal";

} // namespace ovramac::SettingKeys
