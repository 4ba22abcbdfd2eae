// The verdict screens: one layout of four boxes, and each verdict's headline and body.
#include <array>

#include "console/screen.hpp"
#include "content/verdicts.hpp"
#include "diagnosis/diagnosis.hpp"

namespace {

constexpr std::array<std::span<const PlacedText>, 5> verdicts{{
    content::abnormal_verdict,
    content::intermediate_verdict,
    content::below_normal_verdict,
    content::functional_verdict,
    content::normal_verdict,
}};

}  // namespace

std::span<const PlacedText> verdict_lines(ResultCategory category) {
    return verdicts.at(static_cast<std::size_t>(category));
}

bool result_layout(Console& console) {
    console.clear_screen();
    // Each title lies on the top edge of the frame drawn just before it.
    if (!draw_frame(console, 36, {1, 1}, 23, 39)) return false;
    show_at(console, 36, {1, 20}, content::verdict_title);
    if (!draw_frame(console, 37, {3, 3}, 13, 25)) return false;
    show_at(console, 37, {3, 10}, content::verdict_box_title);
    if (!draw_frame(console, 33, {3, 53}, 13, 12)) return false;
    show_at(console, 32, {3, 58}, content::search_box_title);
    if (!draw_frame(console, 37, {16, 3}, 7, 37)) return false;
    show_at(console, 36, {16, 20}, content::reference_box_title);
    return true;
}

Next result_screen(Session& session, int category) {
    Console& console = session.console;
    if (!result_layout(console)) return end_program();
    for (const PlacedText& line : verdict_lines(static_cast<ResultCategory>(category)))
        type_at(console, line.attr, line.pos, line.text);
    return Next{age_group_prompt};
}
