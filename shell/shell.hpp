// The shell: the main menu, the closing page and the work-finished prompt, and the one
// place that knows every screen and wires the routes between them.
#pragma once

#include "flow/flow.hpp"

Next main_menu(Session& session, int);
Next closing_page(Session& session, int);
Next work_finished_prompt(Session& session, int);

// Where each route leads.
inline constexpr RouteTable shell_routes{{
    nullptr,               // Route::end_program
    main_menu,             // Route::main_menu
    work_finished_prompt,  // Route::work_finished_prompt
}};

// A whole run: from the main menu on, with a fresh answer store.
RunOutcome run_session(Console& console);
