// A short notice laid out in lines for a window narrower than the screens: the terminal is
// not left to wrap it, which splits words and starts lines with a blank or a "。".
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "terminal/charset.hpp"

struct NoticeLine {
    std::size_t begin, end;  // bytes of the text
};

// The lines of text (in the terminal's character set) at most width columns wide: broken at
// a blank, which goes, or between two Japanese characters of a word that has nothing else,
// never before "。", "、" or a closing bracket nor after an opening one. A word wider than the window is cut where the
// window ends, and the rest of it left out. Returns how many lines it put in lines; what
// does not fit in them is left out.
std::size_t notice_lines(std::string_view text, Charset charset, int width, std::span<NoticeLine> lines);
