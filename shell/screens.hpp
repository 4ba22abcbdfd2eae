// The chain of screens. A screen draws its page, reads a key and returns the screen that
// comes next; one loop runs them, so control moves on by transfer and nothing nests,
// however long a run lasts.
#pragma once

#include "console/console.hpp"
#include "diagnosis/answer_store.hpp"

struct Session {
    Console& console;
    AnswerStore answers{};
};

struct Next;
using Screen = Next (*)(Session& session, int arg);

// The next screen and its argument (a question number, a search number, a page...).
// A null screen ends the run.
struct Next {
    Screen screen;
    int arg = 0;
};

// Ends the run with status 0, writing nothing: the last screen stays as it was drawn.
constexpr Next end_program() { return Next{nullptr, 0}; }

enum class Ending {
    program_ended,    // a screen chose to end: closing page "m", a failed confirmation
    input_exhausted,  // no key left to read
    output_failed,    // a write to the console failed; error holds its errno
};

struct RunOutcome {
    Ending ending;
    int error = 0;
};

// Runs screens from first until the run ends.
RunOutcome run_screens(Session& session, Next first);

// A whole run: from the main menu on.
RunOutcome run_session(Console& console);

// shell
Next main_menu(Session& session, int);
Next closing_page(Session& session, int);
Next work_finished_prompt(Session& session, int);

// The Return confirmation: true on Return; any other key means the run is over, and the
// caller returns end_program().
[[nodiscard]] bool await_return(Console& console);
