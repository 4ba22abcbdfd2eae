// The keys a screen takes and what each chooses, and the results table by number.
#include <set>
#include <string>
#include <vector>

#include "tools/tblgen/generator.hpp"
#include "tools/tblgen/spelling.hpp"

namespace tblgen {
namespace {

// The key of a key table's line, once in the table.
char key_of(const Line& e, std::set<char>& seen, const char* what) {
    // Keys run from 0x21 to 0x7E. A byte of 0x80 or more fails whether char is signed (negative,
    // so below the blank) or unsigned. The word count is settled here too, so callers may read
    // words[1].
    if (e.has_text || e.words.size() != 2 || e.words[0].size() != 1 || e.words[0][0] <= ' ' ||
        e.words[0][0] >= 0x7F)
        fail(e.where, std::string("expected one printable character and ") + what);
    const char key = e.words[0][0];
    if (!seen.insert(key).second) fail(e.where, std::string("key \"") + key + "\" is listed twice");
    return key;
}

// The key is written as its number, so a quote or backslash needs no escape: "a" gives {97, ...}.
// In the trailing comment the closing quote keeps a backslash from ending the line, where it would
// join the next row to the comment.
std::string key_row(char key, const std::string& choice) {
    return "    {" + std::to_string(static_cast<int>(key)) + ", " + choice + "},  // \"" + key + "\"\n";
}

}  // namespace

void Generator::keys() {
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
        // Each choice becomes an enumerator, so a second one of the same name would not compile in
        // the header.
        if (!seen_choices.insert(choice).second) fail(e.where, choice + " is listed twice");
        choices += "    " + choice + ",\n";
        rows += key_row(key, type + "::" + choice);
    }
    // Enumerators count from 0 in the order of the lines. Keys are distinct and printable, so
    // there are at most 94, which std::uint8_t holds.
    out_ << "enum class " << type << " : std::uint8_t {\n" << choices << "};\n"
         << "inline constexpr std::array<KeyChoice<" << type << ">, " << entries_.size() << "> " << block_name_
         << "{{\n" << rows << "}};\n";
}

void Generator::key_values() {
    std::set<char> seen_keys;
    std::string rows;
    for (const Line& e : entries_) {
        const char key = key_of(e, seen_keys, "a number");
        // Unlike the choices in keys(), a number may repeat: two keys may give the same value.
        rows += key_row(key, std::to_string(number(e, 1, "a number", 0, 9999)));
    }
    out_ << "inline constexpr std::array<KeyChoice<std::int32_t>, " << entries_.size() << "> " << block_name_
         << "{{\n" << rows << "}};\n";
}

void Generator::key_tables() {
    uses_span_ = true;
    std::set<char> seen_keys;
    std::string rows;
    for (const Line& e : entries_) {
        const char key = key_of(e, seen_keys, "the name of a placed list");
        // The row names the list itself, so the header must already have defined it where this
        // table stands.
        if (!placed_.contains(e.words[1])) fail(e.where, "no placed list named " + e.words[1] + " above");
        rows += key_row(key, e.words[1]);
    }
    out_ << "inline constexpr std::array<KeyChoice<std::span<const PlacedText>>, " << entries_.size() << "> "
         << block_name_ << "{{\n" << rows << "}};\n";
}

// One row for each number from 0 up, in order; each choice's numbers are one run.
void Generator::results() {
    uses_shapes_ = true;
    const std::string& type = block_head_.words[2];
    if (!is_identifier(type)) fail(block_head_.where, "\"" + type + "\" is not a type name");
    define(block_head_, type);
    std::vector<std::string> choices;
    std::string rows;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Line& e = entries_[i];
        // The quoted text is not among the words: a row with a message has three (number, choice,
        // BYTES), one without has two.
        if (e.words.size() < 2 || e.words.size() != (e.has_text ? 3u : 2u))
            fail(e.where, "expected NUMBER CHOICE, then BYTES \"...\" for a message");
        // The number reaches the header only in a comment; a row is found by its position, so a
        // gap or a swap would shift the results after it.
        if (number(e, 0, "a number", 0, 9999) != static_cast<long>(i))
            fail(e.where, "expected the row for " + std::to_string(i) + ": the numbers go up from 0 one by one");
        const std::string& choice = e.words[1];
        if (!is_identifier(choice)) fail(e.where, "\"" + choice + "\" is not a name");
        // Only the start of a run adds a choice. For rows A, A, B the list becomes A, B; a fourth
        // row A differs from the last choice, B, is found earlier in the list, and fails.
        if (choices.empty() || choices.back() != choice) {
            for (const std::string& earlier : choices)
                if (earlier == choice) fail(e.where, choice + " comes back after another choice");
            choices.push_back(choice);
        }
        // A row without a message still takes its place in the array, with an empty Text.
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

}  // namespace tblgen
