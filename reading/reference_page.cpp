// One procedure draws every reference page from its description.
#include <array>

#include "console/screen.hpp"
#include "content/reading.hpp"
#include "reading/reading.hpp"

namespace {

constexpr std::array<PageDescription, 3> pages{{
    {content::younger_title, content::younger_lines, content::reference_prompt_place},
    {content::middle_title, content::middle_lines, content::reference_prompt_place},
    {content::older_title, content::older_lines, content::older_prompt_place},
}};

}  // namespace

const PageDescription& page_description(ReferencePage page) {
    return pages.at(static_cast<std::size_t>(page));
}

Next reference_page(Session& session, int page) {
    Console& console = session.console;
    const PageDescription& description = page_description(static_cast<ReferencePage>(page));
    if (!draw(console, content::reference_frame)) return end_program();
    const Placement& title = content::reference_title_place;
    type_at(console, title.attr, title.pos, description.title);
    type_lines(console, description.lines);
    type_at(console, description.prompt.attr, description.prompt.pos, content::reference_prompt);
    if (console.read_key() == content::reference_back_key) return to(Route::main_menu);
    return Next{reference_page, page};  // the whole page again, without a bell
}
