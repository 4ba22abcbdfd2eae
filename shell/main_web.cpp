// shindan: program entry in a web page (Emscripten). It builds the web parts and hands
// them to the portable program, and tells the page when the run is over. A page has no
// environment: no TERM, no NO_COLOR, no locale. What each screen shows goes to the page
// beside the widget's bytes, for its text view and screen readers.
#include "flow/notes.hpp"
#include "platform/web/web.hpp"
#include "shell/program.hpp"

int main() {
    platform::web::PageTerminal terminal;
    platform::web::WidgetOutput output;
    platform::web::WidgetInput input;
    platform::web::TimerSleeper sleeper;
    const platform::EnglishMessages messages;  // the one language the page speaks besides the screens' own
    platform::web::PageNotes notes;
    listen_to_screens(&notes);
    const ProgramExit exit = run_program({terminal, output, input, sleeper, messages});
    platform::web::report_end(exit.status);
    return exit.status;
}
