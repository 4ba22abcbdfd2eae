// screen_texts: the screens' texts of support/screen_ends.hpp, for the tests that are not
// C++: as shell assignments for the shell scripts to source, and as a JSON object for the
// node tests. The build writes both beside the tests (build/tests/screen_texts.sh and
// .json) from the screen tables, so these tests copy no text either.
//
//   screen_texts SHELL_FILE JSON_FILE
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/screen_ends.hpp"

namespace {

using Named = std::vector<std::pair<std::string, std::string>>;

Named texts() {
    Named named{
        {"menu_end", support::menu_end},
        {"menu_first_item", support::menu_first_item},
        {"closing_end", support::closing_end},
        {"question_end", support::question_end},
        {"confirmation_end", support::confirmation_end},
        {"work_finished_end", support::work_finished_end},
        {"reference_end", support::reference_end},
        {"score_end", support::score_end},
        {"second_confirmation_end", support::second_confirmation_end},
        {"age_question_end", support::age_question_end},
        {"younger_title", support::shown(content::younger_title)},
        {"middle_title", support::shown(content::middle_title)},
        {"older_title", support::shown(content::older_title)},
    };
    for (int n = 1; n <= 7; ++n)
        named.emplace_back("question_" + std::to_string(n) + "_opening", support::question_opening[n]);
    // Each menu item's words, by its key: " a   自己診断 " as menu_item_a "自己診断".
    for (const Step& step : content::main_menu_layout) {
        const std::string item = support::shown(step.text);
        if (step.kind != StepKind::type || item.size() < 3 || item[1] != ' ' || item[0] < 'a' || item[0] > 'z') continue;
        named.emplace_back(std::string("menu_item_") + item[0], std::string(support::without_blanks(item.substr(1))));
    }
    return named;
}

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string json_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') out += std::string("\\") + c;
        else if (b < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: screen_texts SHELL_FILE JSON_FILE\n");
        return 2;
    }
    const Named named = texts();
    std::ofstream shell(argv[1]), json(argv[2]);
    shell << "# The screens' texts, made from the screen tables by screen_texts; do not edit.\n";
    json << "{\n";
    for (std::size_t i = 0; i < named.size(); ++i) {
        shell << named[i].first << "=" << shell_quoted(named[i].second) << "\n";
        json << "  " << json_quoted(named[i].first) << ": " << json_quoted(named[i].second)
             << (i + 1 < named.size() ? ",\n" : "\n");
    }
    json << "}\n";
    shell.close();
    json.close();
    if (!shell || !json) {
        std::fprintf(stderr, "screen_texts: cannot write %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
