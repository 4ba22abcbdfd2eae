// The chain of screens. A screen draws its page, reads a key and returns the screen that
// comes next; one loop runs them, so control moves on by transfer and nothing nests,
// however long a run lasts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console.hpp"

class AnswerStore;  // the questionnaire's seven answers, kept for the whole run

struct Session {
    Console& console;
    AnswerStore& answers;
};

struct Next;
using Screen = Next (*)(Session& session, int arg);

// Screens that end where several screens end name the place instead of the screen: the
// shell, which knows every screen, says which screen each route is.
enum class Route : std::uint8_t {
    end_program,           // the run is over
    main_menu,             // back to the menu
    work_finished_prompt,  // the prompt on the bottom row that leads back to the menu
};
inline constexpr std::size_t route_count = 3;
using RouteTable = std::array<Screen, route_count>;

// The next screen and its argument (a question number, a search number, a page...), or,
// with no screen, a route.
struct Next {
    Screen screen = nullptr;
    int arg = 0;
    Route route = Route::end_program;
};

constexpr Next to(Route route) { return Next{nullptr, 0, route}; }

// Ends the run with status 0, writing nothing: the last screen stays as it was drawn.
constexpr Next end_program() { return to(Route::end_program); }

enum class Ending {
    program_ended,    // a screen chose to end: closing page "m", a failed confirmation
    input_exhausted,  // no key left to read
    output_failed,    // a write to the console failed; error holds its errno
};

struct RunOutcome {
    Ending ending;
    int error = 0;
    bool reader_gone = false;  // the write failed because a pipe's reader went away
};

// Runs screens from first until the run ends; routes says where each route leads.
RunOutcome run_screens(Session& session, Next first, const RouteTable& routes);

// The Return confirmation: true on Return; any other key means the run is over, and the
// caller returns end_program().
[[nodiscard]] bool await_return(Console& console);
