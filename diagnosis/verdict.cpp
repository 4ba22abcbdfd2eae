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

Next result_screen(Session& session, int category) {
    Console& console = session.console;
    if (!draw(console, content::verdict_layout)) return end_program();
    type_lines(console, verdict_lines(static_cast<ResultCategory>(category)));
    return Next{age_group_prompt};
}
