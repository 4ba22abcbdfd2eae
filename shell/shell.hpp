// The shell: the main menu, the closing page and the work-finished prompt, and the one
// place that knows every screen and wires the routes between them.
#pragma once

#include "diagnosis/diagnosis.hpp"
#include "flow/flow.hpp"

Next main_menu(Session& session);
Next closing_page(Console& console);
Next work_finished_prompt(Console& console);

// A whole run: from the main menu on (or from first), over the session's console and
// answer store; the routes lead to the menu and the prompt of this session.
RunOutcome run_session(Session& session);
RunOutcome run_session(Session& session, Next first);
// A whole run with a fresh answer store.
RunOutcome run_session(Console& console);
