// tblgen: turns one screen table (UTF-8, see README.md) into a C++ header of Shift-JIS
// byte strings, screen layouts and key tables. Runs at build time only; the program never
// converts text.
//
//   tblgen INPUT.tbl OUTPUT.hpp
//
// Any mistake in a table (a length that does not match, a character code page 932
// cannot encode, a frame off the screen, a malformed line) stops the build with
// "file:line: reason" and status 1.

#include <cctype>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int screen_rows = 24;
constexpr int screen_columns = 80;

struct TableError {
    std::string where, what;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw TableError{where, what}; }

std::string to_cp932(const std::string& utf8, const std::string& where) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) fail(where, "iconv cannot convert UTF-8 to CP932");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = out.data();
    size_t out_left = out.size();
    if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1)) {
        iconv_close(cd);
        fail(where, "character not in code page 932 near \"" + utf8.substr(utf8.size() - in_left, 12) + "\"");
    }
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses a quoted text starting at s[pos] == '"'; raw \xHH bytes pass through unconverted.
std::string parse_quoted(const std::string& s, size_t& pos, const std::string& where) {
    if (pos >= s.size() || s[pos] != '"') fail(where, "expected a quoted text");
    ++pos;
    std::string result, pending_utf8;
    auto flush = [&] {
        result += to_cp932(pending_utf8, where);
        pending_utf8.clear();
    };
    while (true) {
        if (pos >= s.size()) fail(where, "unterminated text");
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
        } else if (e == 'x' && pos + 2 <= s.size() && hex_digit(s[pos]) >= 0 && hex_digit(s[pos + 1]) >= 0) {
            flush();
            result += static_cast<char>(hex_digit(s[pos]) * 16 + hex_digit(s[pos + 1]));
            pos += 2;
        } else {
            fail(where, std::string("unknown escape \\") + e);
        }
    }
    flush();
    for (char c : result) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) fail(where, "control byte in a text");
    }
    return result;
}

bool is_identifier(const std::string& word) {
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// The words of a line before its quoted text, and the text (if any).
struct Line {
    std::string where;
    std::vector<std::string> words;
    bool has_text = false;
    std::string text;  // Shift-JIS
};

Line split(const std::string& raw, const std::string& where) {
    Line line;
    line.where = where;
    size_t quote = raw.find('"');
    std::istringstream head(raw.substr(0, quote));
    for (std::string w; head >> w;) line.words.push_back(w);
    if (quote != std::string::npos) {
        size_t pos = quote;
        line.text = parse_quoted(raw, pos, where);
        line.has_text = true;
        if (raw.find_first_not_of(" \t", pos) != std::string::npos) fail(where, "text after the closing quote");
    }
    return line;
}

long number(const Line& line, size_t index, const char* what, long low, long high) {
    if (index >= line.words.size()) fail(line.where, std::string("expected ") + what);
    const std::string& w = line.words[index];
    if (w.empty() || w.size() > 6 || w.find_first_not_of("0123456789") != std::string::npos)
        fail(line.where, std::string("expected ") + what + ", not \"" + w + "\"");
    long n = std::stol(w);
    if (n < low || n > high)
        fail(line.where, std::string(what) + " " + w + " is outside " + std::to_string(low) + "-" + std::to_string(high));
    return n;
}

std::string attr_value(const Line& line, size_t index) {
    if (index >= line.words.size()) fail(line.where, "expected an attribute");
    const std::string& word = line.words[index];
    std::vector<std::string> numbers;
    std::stringstream ss(word);
    for (std::string part; std::getline(ss, part, ';');) {
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            fail(line.where, "bad attribute \"" + word + "\"");
        numbers.push_back(std::to_string(std::stoi(part)));
    }
    if (numbers.empty() || numbers.size() > 3 || word.back() == ';') fail(line.where, "bad attribute \"" + word + "\"");
    std::string out = "AttrSpec{";
    for (size_t i = 0; i < numbers.size(); ++i) out += (i ? ", " : "") + numbers[i];
    return out + "}";
}

std::string c_literal(const std::string& bytes) {
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string text_value(const std::string& bytes) {
    return "Text{" + c_literal(bytes) + ", " + std::to_string(bytes.size()) + "}";
}

std::string pos_value(long row, long col) { return "{" + std::to_string(row) + ", " + std::to_string(col) + "}"; }

const std::set<std::string> block_keywords{"joined", "lines", "placed", "layout", "keys", "key_values", "key_tables",
                                           "results"};

class Generator {
public:
    explicit Generator(std::string path) : path_(std::move(path)) {}

    std::string run() {
        std::ifstream in(path_);
        if (!in) fail(path_, "cannot open");
        std::string raw;
        for (int n = 1; std::getline(in, raw); ++n) {
            size_t first = raw.find_first_not_of(" \t");
            if (first == std::string::npos || raw[first] == '#') continue;
            Line line = split(raw, path_ + ":" + std::to_string(n));
            if (line.words.empty()) fail(line.where, "expected a keyword");
            if (block_.empty()) {
                start(line);
            } else if (line.words[0] == "end" && line.words.size() == 1 && !line.has_text) {
                finish(line);
            } else {
                entries_.push_back(line);
            }
        }
        if (!block_.empty()) fail(path_, "block " + block_name_ + " has no end");
        std::string name = path_.substr(path_.find_last_of('/') + 1);
        return "// Generated by tblgen from " + name + "; edit the table, not this file.\n" +
               "#pragma once\n#include <array>\n#include <cstdint>\n" + (uses_span_ ? "#include <span>\n" : "") +
               "#include \"console/types.hpp\"\n" + (uses_shapes_ ? "#include \"content/shapes.hpp\"\n" : "") +
               "\nnamespace content {\n\n" + out_.str() + "}  // namespace content\n";
    }

private:
    void define(const Line& line, const std::string& name) {
        if (!is_identifier(name)) fail(line.where, "\"" + name + "\" is not a name");
        if (!names_.insert(name).second) fail(line.where, name + " is defined twice");
    }

    // The declared length of a text against its bytes.
    static void check_length(const Line& line, size_t index) {
        if (!line.has_text) fail(line.where, "expected a quoted text");
        long declared = number(line, index, "a byte length", 0, 100000);
        if (line.words.size() != index + 1) fail(line.where, "unexpected \"" + line.words[index + 1] + "\" before the text");
        if (static_cast<long>(line.text.size()) != declared)
            fail(line.where, "text is " + std::to_string(line.text.size()) + " bytes, the table says " +
                                 std::to_string(declared));
    }

    static void check_fits(const Line& line, long col, size_t bytes) {
        if (col + static_cast<long>(bytes) - 1 > screen_columns)
            fail(line.where, "text runs past column " + std::to_string(screen_columns));
    }

    // BYTES "..." or the name of a text defined above.
    std::string text_operand(const Line& line, size_t index) {
        if (index < line.words.size() && !line.has_text && line.words.size() == index + 1) {
            auto found = texts_.find(line.words[index]);
            if (found == texts_.end()) fail(line.where, "no text named " + line.words[index] + " above");
            last_text_size_ = found->second;
            return line.words[index];
        }
        check_length(line, index);
        last_text_size_ = line.text.size();
        return text_value(line.text);
    }

    void start(const Line& line) {
        const std::string& keyword = line.words[0];
        if (line.words.size() < 2) fail(line.where, "expected a name after " + keyword);
        const std::string& name = line.words[1];
        define(line, name);
        if (keyword == "text") {
            check_length(line, 2);
            texts_[name] = line.text.size();
            out_ << "inline constexpr Text " << name << " = " << text_value(line.text) << ";\n\n";
        } else if (keyword == "place") {
            if (line.has_text || line.words.size() != 5) fail(line.where, "expected place NAME ROW COL ATTR");
            out_ << "inline constexpr Placement " << name << "{"
                 << pos_value(number(line, 2, "a row", 1, screen_rows), number(line, 3, "a column", 1, screen_columns))
                 << ", " << attr_value(line, 4) << "};\n\n";
        } else if (keyword == "attr") {
            if (line.has_text || line.words.size() != 3) fail(line.where, "expected attr NAME ATTR");
            out_ << "inline constexpr AttrSpec " << name << " = " << attr_value(line, 2) << ";\n\n";
        } else if (keyword == "at") {
            long row = number(line, 2, "a row", 1, screen_rows);
            long col = number(line, 3, "a column", 1, screen_columns);
            std::string attr = attr_value(line, 4);
            check_length(line, 5);
            check_fits(line, col, line.text.size());
            out_ << "inline constexpr PlacedText " << name << "{" << pos_value(row, col) << ", " << attr << ", "
                 << text_value(line.text) << "};\n\n";
        } else if (keyword == "key") {
            if (line.has_text || line.words.size() != 3 || line.words[2].size() != 1 ||
                line.words[2][0] <= ' ' || line.words[2][0] >= 0x7F)
                fail(line.where, "expected key NAME followed by one printable character");
            out_ << "inline constexpr std::uint8_t " << name << " = " << static_cast<int>(line.words[2][0])
                 << ";  // \"" << line.words[2] << "\"\n\n";
        } else if (block_keywords.contains(keyword)) {
            if (line.has_text) fail(line.where, "unexpected text after " + keyword + " " + name);
            const bool typed = keyword == "keys" || keyword == "results";
            size_t expected = keyword == "joined" || typed ? 3 : 2;
            if (line.words.size() != expected)
                fail(line.where, keyword == "joined" ? "expected joined NAME TOTAL_BYTES"
                                 : typed             ? "expected " + keyword + " NAME ChoiceType"
                                                     : "unexpected words after " + keyword + " " + name);
            block_ = keyword;
            block_name_ = name;
            block_head_ = line;
            entries_.clear();
        } else {
            fail(line.where, "unknown keyword \"" + keyword + "\"");
        }
    }

    void finish(const Line& end) {
        if (entries_.empty()) fail(end.where, "empty block " + block_name_);
        if (block_ == "joined") joined();
        if (block_ == "lines") lines();
        if (block_ == "placed") placed();
        if (block_ == "layout") layout();
        if (block_ == "keys") keys();
        if (block_ == "key_values") key_values();
        if (block_ == "key_tables") key_tables();
        if (block_ == "results") results();
        out_ << '\n';
        block_.clear();
    }

    void joined() {
        long total = number(block_head_, 2, "a total byte length", 0, 100000);
        std::string joined;
        for (size_t i = 0; i < entries_.size(); ++i) {
            check_length(entries_[i], 0);
            if (i) joined += "\r\n";
            joined += entries_[i].text;
        }
        if (static_cast<long>(joined.size()) != total)
            fail(block_head_.where, block_name_ + " is " + std::to_string(joined.size()) + " bytes, the table says " +
                                        std::to_string(total));
        texts_[block_name_] = joined.size();
        out_ << "inline constexpr Text " << block_name_ << " = " << text_value(joined) << ";\n";
    }

    void lines() {
        out_ << "inline constexpr std::array<Text, " << entries_.size() << "> " << block_name_ << "{{\n";
        for (const Line& e : entries_) {
            check_length(e, 0);
            out_ << "    " << text_value(e.text) << ",\n";
        }
        out_ << "}};\n";
    }

    void placed() {
        placed_.insert(block_name_);
        out_ << "inline constexpr std::array<PlacedText, " << entries_.size() << "> " << block_name_ << "{{\n";
        for (const Line& e : entries_) {
            long row = number(e, 0, "a row", 1, screen_rows);
            long col = number(e, 1, "a column", 1, screen_columns);
            std::string attr = attr_value(e, 2);
            check_length(e, 3);
            check_fits(e, col, e.text.size());
            out_ << "    {" << pos_value(row, col) << ", " << attr << ", " << text_value(e.text) << "},\n";
        }
        out_ << "}};\n";
    }

    void layout() {
        out_ << "inline constexpr std::array<Step, " << entries_.size() << "> " << block_name_ << "{{\n";
        for (const Line& e : entries_) out_ << "    " << step(e) << ",\n";
        out_ << "}};\n";
    }

    std::string step(const Line& e) {
        const std::string& kind = e.words[0];
        auto bare = [&](const char* what) {
            if (e.words.size() != 1 || e.has_text) fail(e.where, std::string("expected only ") + what);
            return "Step{StepKind::" + kind + "}";
        };
        if (kind == "clear" || kind == "new_line" || kind == "number" || kind == "bell" || kind == "entry_control" ||
            kind == "exit_control")
            return bare(kind.c_str());
        if (kind == "attributes") {
            if (e.words.size() != 2 || e.has_text) fail(e.where, "expected attributes ATTR");
            return "Step{StepKind::attributes, {}, " + attr_value(e, 1) + "}";
        }
        if (kind == "move") {
            if (e.words.size() != 3 || e.has_text) fail(e.where, "expected move ROW COL");
            return "Step{StepKind::move, " +
                   pos_value(number(e, 1, "a row", 1, screen_rows), number(e, 2, "a column", 1, screen_columns)) + "}";
        }
        if (kind == "write") return "Step{StepKind::write, {}, {}, 0, 0, " + text_operand(e, 1) + "}";
        if (kind == "frame") {
            if (e.words.size() != 6 || e.has_text) fail(e.where, "expected frame ROW COL HEIGHT WIDTH ATTR");
            long row = number(e, 1, "a row", 1, screen_rows);
            long col = number(e, 2, "a column", 1, screen_columns);
            long height = number(e, 3, "a height", 3, screen_rows);
            long width = number(e, 4, "a width in two-column cells", 3, screen_columns / 2);
            if (row + height - 1 > screen_rows || col + 2 * width - 1 > screen_columns)
                fail(e.where, "frame runs off the 80x24 screen");
            return "Step{StepKind::frame, " + pos_value(row, col) + ", " + attr_value(e, 5) + ", " +
                   std::to_string(height) + ", " + std::to_string(width) + "}";
        }
        if (kind == "show" || kind == "type") {
            long row = number(e, 1, "a row", 1, screen_rows);
            long col = number(e, 2, "a column", 1, screen_columns);
            std::string attr = attr_value(e, 3);
            std::string text = text_operand(e, 4);
            check_fits(e, col, last_text_size_);
            return "Step{StepKind::" + kind + ", " + pos_value(row, col) + ", " + attr + ", 0, 0, " + text + "}";
        }
        fail(e.where, "unknown step \"" + kind + "\"");
    }

    // The key of a key table's line, once in the table.
    static char key_of(const Line& e, std::set<char>& seen, const char* what) {
        if (e.has_text || e.words.size() != 2 || e.words[0].size() != 1 || e.words[0][0] <= ' ' ||
            e.words[0][0] >= 0x7F)
            fail(e.where, std::string("expected one printable character and ") + what);
        const char key = e.words[0][0];
        if (!seen.insert(key).second) fail(e.where, std::string("key \"") + key + "\" is listed twice");
        return key;
    }

    static std::string key_row(char key, const std::string& choice) {
        return "    {" + std::to_string(static_cast<int>(key)) + ", " + choice + "},  // \"" + key + "\"\n";
    }

    void keys() {
        const std::string& type = block_head_.words[2];
        if (!is_identifier(type)) fail(block_head_.where, "\"" + type + "\" is not a type name");
        define(block_head_, type);
        std::set<char> seen_keys;
        std::set<std::string> seen_choices;
        std::string choices, rows;
        for (const Line& e : entries_) {
            const char key = key_of(e, seen_keys, "a choice");
            const std::string& choice = e.words[1];
            if (!is_identifier(choice)) fail(e.where, "\"" + choice + "\" is not a name");
            if (!seen_choices.insert(choice).second) fail(e.where, choice + " is listed twice");
            choices += "    " + choice + ",\n";
            rows += key_row(key, type + "::" + choice);
        }
        out_ << "enum class " << type << " : std::uint8_t {\n" << choices << "};\n"
             << "inline constexpr std::array<KeyChoice<" << type << ">, " << entries_.size() << "> " << block_name_
             << "{{\n" << rows << "}};\n";
    }

    void key_values() {
        std::set<char> seen_keys;
        std::string rows;
        for (const Line& e : entries_) {
            const char key = key_of(e, seen_keys, "a number");
            rows += key_row(key, std::to_string(number(e, 1, "a number", 0, 9999)));
        }
        out_ << "inline constexpr std::array<KeyChoice<std::int32_t>, " << entries_.size() << "> " << block_name_
             << "{{\n" << rows << "}};\n";
    }

    void key_tables() {
        uses_span_ = true;
        std::set<char> seen_keys;
        std::string rows;
        for (const Line& e : entries_) {
            const char key = key_of(e, seen_keys, "the name of a placed list");
            if (!placed_.contains(e.words[1])) fail(e.where, "no placed list named " + e.words[1] + " above");
            rows += key_row(key, e.words[1]);
        }
        out_ << "inline constexpr std::array<KeyChoice<std::span<const PlacedText>>, " << entries_.size() << "> "
             << block_name_ << "{{\n" << rows << "}};\n";
    }

    // One row for each number from 0 up, in order; each choice's numbers are one run.
    void results() {
        uses_shapes_ = true;
        const std::string& type = block_head_.words[2];
        if (!is_identifier(type)) fail(block_head_.where, "\"" + type + "\" is not a type name");
        define(block_head_, type);
        std::vector<std::string> choices;
        std::string rows;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Line& e = entries_[i];
            if (e.words.size() < 2 || e.words.size() != (e.has_text ? 3u : 2u))
                fail(e.where, "expected NUMBER CHOICE, then BYTES \"...\" for a message");
            if (number(e, 0, "a number", 0, 9999) != static_cast<long>(i))
                fail(e.where, "expected the row for " + std::to_string(i) + ": the numbers go up from 0 one by one");
            const std::string& choice = e.words[1];
            if (!is_identifier(choice)) fail(e.where, "\"" + choice + "\" is not a name");
            if (choices.empty() || choices.back() != choice) {
                for (const std::string& earlier : choices)
                    if (earlier == choice) fail(e.where, choice + " comes back after another choice");
                choices.push_back(choice);
            }
            std::string message = "Text{}";
            if (e.has_text) {
                check_length(e, 2);
                message = text_value(e.text);
            }
            rows += "    {" + message + ", " + type + "::" + choice + "},  // " + std::to_string(i) + "\n";
        }
        out_ << "enum class " << type << " : std::uint8_t {\n";
        for (const std::string& choice : choices) out_ << "    " << choice << ",\n";
        out_ << "};\n"
             << "inline constexpr std::array<ResultRow<" << type << ">, " << entries_.size() << "> " << block_name_
             << "{{\n" << rows << "}};\n";
    }

    std::string path_;
    std::ostringstream out_;
    std::set<std::string> names_;
    std::map<std::string, size_t> texts_;  // texts a layout may name, with their lengths
    std::set<std::string> placed_;         // placed lists a key table may name
    bool uses_span_ = false;
    bool uses_shapes_ = false;
    size_t last_text_size_ = 0;
    std::string block_, block_name_;
    Line block_head_;
    std::vector<Line> entries_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tblgen INPUT.tbl OUTPUT.hpp\n";
        return 2;
    }
    try {
        const std::string header = Generator(argv[1]).run();
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << header;
        if (!out) fail(argv[2], "cannot write");
    } catch (const TableError& error) {
        std::cerr << error.where << ": " << error.what << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << argv[1] << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
