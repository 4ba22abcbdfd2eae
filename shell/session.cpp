#include "diagnosis/answer_store.hpp"
#include "shell/shell.hpp"

RunOutcome run_session(Console& console) {
    AnswerStore answers;
    Session session{console, answers};
    return run_screens(session, Next{main_menu}, shell_routes);
}
