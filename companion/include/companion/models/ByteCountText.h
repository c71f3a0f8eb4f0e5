#pragma once

#include <cstdint>
#include <string>

namespace tessik::companion {

// A byte count for display in memory count style: multiples of 1,024.
//   0 -> "Zero KB", 1 -> "1 byte", 512 -> "512 bytes",
//   then KB, MB, GB, TB, PB, EB: whole numbers for KB, one decimal for MB, two from GB
//   up, rounded to nearest with trailing zeros dropped ("1 KB", "1.5 MB", "2.25 GB").
// A value that rounds up to 1,024 of its unit is shown in the next unit ("1 MB", never
// "1024 KB"). Negative counts keep their sign.
std::string memoryByteCountText(std::int64_t bytes);

}  // namespace tessik::companion
