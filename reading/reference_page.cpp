// One procedure draws every reference page from its description.
#include <array>

#include "console/screen.hpp"
#include "content/reading.hpp"
#include "reading/reading.hpp"

namespace {

constexpr std::array<PageDescription, 3> pages{{
    {content::younger_title, content::younger_lines, 22},
    {content::middle_title, content::middle_lines, 22},
    {content::older_title, content::older_lines, 20},
}};

constexpr ScreenPos title_pos{2, 15};
constexpr std::int16_t prompt_col = 10;

}  // namespace

const PageDescription& page_description(ReferencePage page) {
    return pages.at(static_cast<std::size_t>(page));
}

Next reference_page(Session& session, int page) {
    Console& console = session.console;
    const PageDescription& description = page_description(static_cast<ReferencePage>(page));
    console.clear_screen();
    if (!draw_frame(console, 36, {1, 1}, 23, 39)) return end_program();
    type_at(console, 37, title_pos, description.title);
    for (const PlacedText& line : description.lines) type_at(console, line.attr, line.pos, line.text);
    type_at(console, 33, {description.prompt_row, prompt_col}, content::reference_prompt);
    if (console.read_key() == 'm') return Next{main_menu};
    return Next{reference_page, page};  // the whole page again, without a bell
}
