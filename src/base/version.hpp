// The program's version, as the title screen and kestrane --version show it.
#pragma once

namespace kestrane {
inline constexpr const char* Version = "1.0.0";
}
