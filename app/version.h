// The door's version, as the menu, the log and --version show it.
#pragma once

namespace velk::app {

inline constexpr const char* velk_version = "0.20";

}  // namespace velk::app
