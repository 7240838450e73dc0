#pragma once

namespace kestrane {
inline constexpr const char* Version = "1.0.0";
}
