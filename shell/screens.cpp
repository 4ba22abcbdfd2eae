/*
 * Runs screens in a loop, each returning the next, until one returns a null screen or an exception
 * is turned into a RunOutcome.
 */
#include "shell/screens.hpp"

RunOutcome run_screens(Session& session, Next next) {
    try {
        while (next.screen != nullptr) next = next.screen(session, next.arg);
    } catch (const InputExhausted&) {
        return {Ending::input_exhausted};
    } catch (const OutputFailed& failure) {
        return {Ending::output_failed, failure.error};
    }
    return {Ending::program_ended};
}

RunOutcome run_session(Console& console) {
    Session session{console};
    return run_screens(session, Next{main_menu});
}
