// The character sets a terminal may speak, as the platform finds them and the terminal
// layer writes them.
#pragma once

#include <cstdint>

enum class Charset : std::uint8_t { utf8, shift_jis, euc_jp };
