// The verdict screens: one layout of four boxes, and each verdict's headline and body.
#include "console/screen.hpp"
#include "content/verdicts.hpp"
#include "diagnosis/diagnosis.hpp"
#include "flow/notes.hpp"

std::span<const PlacedText> verdict_lines(ResultCategory category) {
    switch (category) {
    case ResultCategory::abnormal:
        return content::abnormal_verdict;
    case ResultCategory::intermediate:
        return content::intermediate_verdict;
    case ResultCategory::below_normal:
        return content::below_normal_verdict;
    case ResultCategory::functional:
        return content::functional_verdict;
    case ResultCategory::normal:
        return content::normal_verdict;
    }
    // Reached only by a value that matches no case; the note then gets no verdict texts.
    return {};
}

Next result_screen(Console& console, ResultCategory category) {
    // When draw returns false the run ends here, before any verdict is typed or noted.
    if (!draw(console, content::verdict_layout)) return end_program();
    type_lines(console, verdict_lines(category));
    // The verdict goes in after the layout, matching the order on the screen; tell() comes last
    // because it sends only what was gathered before it.
    ScreenNote(true).layout(content::verdict_layout).texts(Reading::prose, verdict_lines(category)).tell();
    return Next::to(age_group_prompt, console);
}
