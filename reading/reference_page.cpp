// One procedure draws every reference page from its description.
#include "console/screen.hpp"
#include "content/reading.hpp"
#include "flow/notes.hpp"
#include "reading/reading.hpp"

namespace {

constexpr PageDescription younger{content::younger_title, content::younger_lines, content::reference_prompt_place};
constexpr PageDescription middle_aged{content::middle_title, content::middle_lines, content::reference_prompt_place};
constexpr PageDescription older{content::older_title, content::older_lines, content::older_prompt_place};

}  // namespace

// The reference stays valid for the whole run, since each description is a constant of static
// storage. The older page is returned after the switch, so a value outside the enum gets that page
// too and every path returns something.
const PageDescription& page_description(ReferencePage page) {
    switch (page) {
    case ReferencePage::younger:
        return younger;
    case ReferencePage::middle_aged:
        return middle_aged;
    case ReferencePage::older:
        break;
    }
    return older;
}

// One pass draws the page, describes it and reads a single key.
Next reference_page(Console& console, ReferencePage page) {
    const PageDescription& description = page_description(page);
    if (!draw(console, content::reference_frame)) return end_program();
    const Placement& title = content::reference_title_place;
    type_at(console, title.attr, title.pos, description.title);
    type_lines(console, description.lines);
    type_at(console, description.prompt.attr, description.prompt.pos, content::reference_prompt);
    // The note repeats what was just drawn, from the same places and texts, and is told before the
    // key is awaited. A change to the drawing above needs the same change here, or the two
    // disagree.
    ScreenNote(true)
        .layout(content::reference_frame)
        .text(Reading::title, title.pos, title.attr, description.title)
        .texts(Reading::prose, description.lines)
        .text(Reading::prompt, description.prompt.pos, description.prompt.attr, content::reference_prompt)
        .key(content::reference_back_key, KeyDoes::to_menu)
        .tell();
    if (console.read_key() == content::reference_back_key) return Next::to(Route::main_menu);
    tell_key_refused();
    // The function is handed over with its arguments, not called here.
    return Next::to(reference_page, console, page);  // the whole page again, without a bell
}
