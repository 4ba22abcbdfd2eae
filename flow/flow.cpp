/*
 * Runs one screen after another, resolving routes through the caller's table, until a route stays
 * unresolved or an exception ends the run.
 */
#include "flow/flow.hpp"

#include "vocabulary/sequences.hpp"

namespace {

// A table entry that is itself a route is not looked up again, so it ends the run like
// end_program.
const Next& screen_of(const Next& next, const RouteTable& routes) {
    if (!next.is_route()) return next;
    switch (next.route()) {
    case Route::main_menu:
        return routes.main_menu;
    case Route::work_finished_prompt:
        return routes.work_finished_prompt;
    case Route::end_program:
        break;
    }
    return next;
}

}  // namespace

RunOutcome run_screens(Next next, const RouteTable& routes) {
    try {
        while (true) {
            const Next& screen = screen_of(next, routes);
            if (screen.is_route()) break;
            // screen may refer to next itself, so run() must finish before next is overwritten.
            next = screen.run();
        }
    } catch (const InputExhausted&) {
        return {Ending::input_exhausted};
    } catch (const OutputFailed& failure) {
        return {Ending::output_failed, failure.error, failure.reader_gone};
    }
    return {Ending::program_ended};
}

bool await_return(Console& console) { return console.read_key() == seq::CR; }
