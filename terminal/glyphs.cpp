/*
 * Compiles the glyph table in as constant data, one entry per code.
 */
#include "terminal/glyphs.hpp"

const Glyph glyphs::table[sjis::two_byte_codes] = {
#include "terminal/glyph_table.inc"
};
