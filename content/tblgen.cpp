// tblgen: turns one screen-text table (UTF-8, see README.md) into a C++ header of
// Shift-JIS byte strings. Runs at build time only; the program never converts text.
//
//   tblgen INPUT.tbl OUTPUT.hpp
//
// Any mistake in a table (a length that does not match, a character code page 932
// cannot encode, a malformed line) stops the build with "file:line: message".

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Row, col and attr keep their defaults in every block kind except placed; bytes has already been
// converted and checked against its declared length.
struct Entry {
    int row = 0, col = 0;
    std::vector<int> attr;
    std::string bytes;  // Shift-JIS
};

// The kind is the keyword that opened the block. A text block holds exactly one entry. The total
// stays -1 for lines and placed blocks, which declare none.
struct Block {
    std::string kind, name;
    long declared_total = -1;
    std::vector<Entry> entries;
};

// Callers rely on this never returning, so they have no error path of their own. Parsing and the
// joined totals finish before the output is opened, so a bad table leaves an existing header
// untouched.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << '\n';
    std::exit(1);
}

std::string to_cp932(const std::string& utf8, const std::string& where) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) fail(where, "iconv cannot convert UTF-8 to CP932");
    // Code page 932 needs no more bytes than UTF-8 for the same text, so this buffer cannot run
    // out and a failed conversion means bad input.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = out.data();
    size_t out_left = out.size();
    // The call advances in and lowers in_left, so on failure size minus in_left is the offset of
    // the rejected character: with 10 bytes and 4 left, the excerpt starts at byte 6. The
    // descriptor is closed first because fail does not return.
    if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1)) {
        iconv_close(cd);
        fail(where, "character not in code page 932 near \"" +
                        utf8.substr(utf8.size() - in_left, 12) + "\"");
    }
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// Parses a quoted text starting at s[pos] == '"'; raw \xHH bytes pass through unconverted.
std::string parse_quoted(const std::string& s, size_t& pos, const std::string& where) {
    // On success pos ends just past the closing quote, which lets the caller check what follows
    // it.
    if (pos >= s.size() || s[pos] != '"') fail(where, "expected a quoted text");
    ++pos;
    std::string result, pending_utf8;
    // Ordinary characters collect here as UTF-8 and are converted as a run. The run must be
    // flushed before a raw byte is appended, or the output order would change.
    auto flush = [&] {
        result += to_cp932(pending_utf8, where);
        pending_utf8.clear();
    };
    while (true) {
        if (pos >= s.size()) fail(where, "unterminated text");
        // Scanning byte by byte is sound because every byte of a multi-byte UTF-8 character is
        // 0x80 or above, so none can look like a quote or a backslash.
        char c = s[pos++];
        if (c == '"') break;
        if (c != '\\') {
            pending_utf8 += c;
            continue;
        }
        if (pos >= s.size()) fail(where, "lone backslash");
        char e = s[pos++];
        if (e == '"' || e == '\\') {
            pending_utf8 += e;
        } else if (e == 'x' && pos + 2 <= s.size()) {
            flush();
            // For \x82 the two digits are read in base 16 and give the single byte 0x82, which
            // never passes through iconv.
            result += static_cast<char>(std::stoi(s.substr(pos, 2), nullptr, 16));
            pos += 2;
        } else {
            fail(where, std::string("unknown escape \\") + e);
        }
    }
    flush();
    // Checked after conversion so that bytes written as \xHH are covered too. The second byte of a
    // double-byte character is never below 0x40 nor equal to 0x7F, so full-width text cannot trip
    // this.
    for (char c : result) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) fail(where, "control byte in a text");
    }
    return result;
}

// Splits on semicolons: "1;33" gives 1 and 33, while "1;;33" fails on its empty middle part.
std::vector<int> parse_attr(const std::string& word, const std::string& where) {
    std::vector<int> numbers;
    std::stringstream ss(word);
    std::string part;
    while (std::getline(ss, part, ';')) {
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
            fail(where, "bad attribute \"" + word + "\"");
        numbers.push_back(std::stoi(part));
    }
    if (numbers.empty() || numbers.size() > 3) fail(where, "bad attribute \"" + word + "\"");
    return numbers;
}

// Leaves the stream just after the number, so successive calls take the fields of a line from left
// to right.
long parse_number(std::istringstream& in, const std::string& where, const char* what) {
    long n;
    if (!(in >> n)) fail(where, std::string("expected ") + what);
    return n;
}

// One entry line: [ROW COL ATTR] BYTES "text"
Entry parse_entry(const std::string& line, bool placed, const std::string& where) {
    Entry e;
    // The first quote divides the line: the numeric fields are read from the part before it, the
    // text from the quote onward.
    size_t quote = line.find('"');
    if (quote == std::string::npos) fail(where, "expected a quoted text");
    std::istringstream head(line.substr(0, quote));
    if (placed) {
        e.row = static_cast<int>(parse_number(head, where, "a row"));
        e.col = static_cast<int>(parse_number(head, where, "a column"));
        std::string attr;
        if (!(head >> attr)) fail(where, "expected an attribute");
        e.attr = parse_attr(attr, where);
    }
    long declared = parse_number(head, where, "a byte length");
    std::string rest;
    // Catches a line whose shape does not suit its block. In a lines block, 3 5 1 4 before the
    // text would take 3 as the length and stop at 5.
    if (head >> rest) fail(where, "unexpected \"" + rest + "\" before the text");
    size_t pos = quote;
    e.bytes = parse_quoted(line, pos, where);
    if (line.find_first_not_of(" \t", pos) != std::string::npos) fail(where, "text after the closing quote");
    // The length counts converted bytes, not characters or UTF-8 bytes: two full-width kana take 6
    // bytes in the table and count as 4.
    if (static_cast<long>(e.bytes.size()) != declared)
        fail(where, "text is " + std::to_string(e.bytes.size()) + " bytes, the table says " +
                        std::to_string(declared));
    return e;
}

std::string c_literal(const std::string& bytes) {
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : bytes) {
        // The question mark is escaped along with the quote and backslash so that no trigraph can
        // form in the generated source.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            // An octal escape ends after three digits, so a digit that follows in the text stays
            // separate. A hex escape would swallow it. Byte 0x82 becomes \202.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string text_value(const std::string& bytes) {
    return "Text{" + c_literal(bytes) + ", " + std::to_string(bytes.size()) + "}";
}

std::vector<Block> parse_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail(path, "cannot open");
    std::vector<Block> blocks;
    // Points into the vector, which may reallocate when it grows. This holds because no block is
    // added while one is open.
    Block* open = nullptr;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string where = path + ":" + std::to_string(number);
        size_t first = line.find_first_not_of(" \t");
        // Blank lines and # lines are skipped inside blocks as well as between them.
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (open) {
            // Entry lines begin with a number, so the word end cannot be mistaken for one.
            if (keyword == "end") {
                if (open->entries.empty()) fail(where, "empty block " + open->name);
                open = nullptr;
                continue;
            }
            open->entries.push_back(parse_entry(line, open->kind == "placed", where));
            continue;
        }
        Block b;
        b.kind = keyword;
        if (!(words >> b.name)) fail(where, "expected a name after " + keyword);
        if (keyword == "text") {
            b.declared_total = parse_number(words, where, "a byte length");
            size_t quote = line.find('"');
            // Rebuilds the line without its keyword and name, so text title 5 "Hello" becomes 5
            // "Hello" and gets the same length check as any entry.
            b.entries.push_back(parse_entry(std::to_string(b.declared_total) + " " + line.substr(quote), false, where));
            blocks.push_back(b);
        } else if (keyword == "joined" || keyword == "lines" || keyword == "placed") {
            if (keyword == "joined") b.declared_total = parse_number(words, where, "a total byte length");
            blocks.push_back(b);
            open = &blocks.back();
        } else {
            fail(where, "unknown keyword \"" + keyword + "\"");
        }
    }
    if (open) fail(path, "block " + open->name + " has no end");
    return blocks;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tblgen INPUT.tbl OUTPUT.hpp\n";
        return 2;
    }
    const std::string input = argv[1];
    std::vector<Block> blocks = parse_file(input);

    // The whole header is built in memory because a joined total can still fail in the loop below.
    std::ostringstream h;
    h << "// Generated by tblgen from " << input.substr(input.find_last_of('/') + 1)
      << "; edit the table, not this file.\n"
      << "#pragma once\n#include <array>\n#include \"content/text_types.hpp\"\n\n"
      << "namespace content {\n\n";
    for (const Block& b : blocks) {
        if (b.kind == "text") {
            h << "inline constexpr Text " << b.name << " = " << text_value(b.entries[0].bytes) << ";\n";
        } else if (b.kind == "joined") {
            std::string joined;
            for (size_t i = 0; i < b.entries.size(); ++i) {
                // The separator goes between entries only and counts toward the total: entries of
                // 10 and 12 bytes must be declared as 24.
                if (i) joined += "\r\n";
                joined += b.entries[i].bytes;
            }
            if (static_cast<long>(joined.size()) != b.declared_total)
                fail(input, b.name + " is " + std::to_string(joined.size()) + " bytes, the table says " +
                                std::to_string(b.declared_total));
            h << "inline constexpr Text " << b.name << " = " << text_value(joined) << ";\n";
        } else if (b.kind == "lines") {
            // The double braces are for std::array and the plain array inside it.
            h << "inline constexpr std::array<Text, " << b.entries.size() << "> " << b.name << "{{\n";
            for (const Entry& e : b.entries) h << "    " << text_value(e.bytes) << ",\n";
            h << "}};\n";
        } else {
            h << "inline constexpr std::array<PlacedText, " << b.entries.size() << "> " << b.name << "{{\n";
            for (const Entry& e : b.entries) {
                h << "    {{" << e.row << ", " << e.col << "}, AttrSpec{";
                for (size_t i = 0; i < e.attr.size(); ++i) h << (i ? ", " : "") << e.attr[i];
                h << "}, " << text_value(e.bytes) << "},\n";
            }
            h << "}};\n";
        }
        h << '\n';
    }
    h << "}  // namespace content\n";

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << h.str();
    if (!out) fail(argv[2], "cannot write");
    return 0;
}
