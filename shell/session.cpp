/*
 * Starts a run: it binds the menu and prompt routes to one session, then passes the first screen
 * and those routes to run_screens.
 */
#include "diagnosis/answer_store.hpp"
#include "shell/shell.hpp"

RunOutcome run_session(Session& session, Next first) {
    const RouteTable routes{
        Next::to(main_menu, session),
        Next::to(work_finished_prompt, session.console),
    };
    return run_screens(first, routes);
}

RunOutcome run_session(Session& session) { return run_session(session, Next::to(main_menu, session)); }

RunOutcome run_session(Console& console) {
    AnswerStore answers;
    Session session{console, answers};
    return run_session(session);
}
