#include "flow/flow.hpp"

#include "console/sequences.hpp"

RunOutcome run_screens(Session& session, Next next, const RouteTable& routes) {
    try {
        while (true) {
            if (next.screen == nullptr) next.screen = routes[static_cast<std::size_t>(next.route)];
            if (next.screen == nullptr) break;
            next = next.screen(session, next.arg);
        }
    } catch (const InputExhausted&) {
        return {Ending::input_exhausted};
    } catch (const OutputFailed& failure) {
        return {Ending::output_failed, failure.error, failure.reader_gone};
    }
    return {Ending::program_ended};
}

bool await_return(Console& console) { return console.read_key() == seq::CR; }
