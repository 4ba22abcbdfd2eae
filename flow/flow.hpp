// The chain of screens. A screen draws its page, reads a key and returns the screen that
// comes next, bound to what that screen is given; one loop runs them, so control moves on
// by transfer and nothing nests, however long a run lasts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "console/console.hpp"

// Screens that end where several screens end name the place instead of the screen: the
// shell, which knows every screen, says which screen each route is.
enum class Route : std::uint8_t {
    end_program,           // the run is over
    main_menu,             // back to the menu
    work_finished_prompt,  // the prompt on the bottom row that leads back to the menu
};

// The next screen with what it works on (the console, or a part of the run that holds
// it) and, for a screen that takes one, its argument, each of the type the screen takes:
//     Next::to(reference_page, console, ReferencePage::younger)
// Or, with no screen, a route. A Next is a small value: running one screen after another
// keeps no more than the one that comes next.
class Next {
public:
    template <class Context>
    static Next to(Next (*screen)(Context&), Context& context) {
        return bind(Bound<Context, Nothing>{screen, &context, {}});
    }

    template <class Context, class Arg>
    static Next to(Next (*screen)(Context&, Arg), Context& context, std::type_identity_t<Arg> arg) {
        return bind(Bound<Context, Arg>{screen, &context, arg});
    }

    static constexpr Next to(Route route) {
        Next next;
        next.route_ = route;
        return next;
    }

    constexpr bool is_route() const { return resume_ == nullptr; }
    constexpr Route route() const { return route_; }

    // Runs the screen; only for a Next that is not a route.
    Next run() const { return resume_(*this); }

private:
    struct Nothing {};

    // The screen and what it is given, kept as their bytes: only resume<Bound> reads them,
    // as the Bound they were written from.
    template <class Context, class Arg>
    struct Bound {
        std::conditional_t<std::is_same_v<Arg, Nothing>, Next (*)(Context&), Next (*)(Context&, Arg)> screen;
        Context* context;
        Arg arg;

        Next call() const {
            if constexpr (std::is_same_v<Arg, Nothing>) return screen(*context);
            else return screen(*context, arg);
        }
    };

    static constexpr std::size_t capacity = 4 * sizeof(void*);

    template <class B>
    static Next bind(const B& bound) {
        static_assert(std::is_trivially_copyable_v<B> && std::is_default_constructible_v<B>,
                      "a screen's argument is a small value that copies as it is (a number, an enumerator, a span)");
        static_assert(sizeof(B) <= capacity && alignof(B) <= alignof(void*), "a screen's argument fits in a Next");
        Next next;
        std::memcpy(next.bound_.data(), &bound, sizeof bound);
        next.resume_ = &resume<B>;
        return next;
    }

    template <class B>
    static Next resume(const Next& next) {
        B bound;
        std::memcpy(&bound, next.bound_.data(), sizeof bound);
        return bound.call();
    }

    Next (*resume_)(const Next&) = nullptr;
    Route route_ = Route::end_program;
    alignas(void*) std::array<std::byte, capacity> bound_{};
};

// Ends the run with status 0, writing nothing: the last screen stays as it was drawn.
constexpr Next end_program() { return Next::to(Route::end_program); }

// Where each route but the end of the run leads.
struct RouteTable {
    Next main_menu;
    Next work_finished_prompt;
};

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
RunOutcome run_screens(Next first, const RouteTable& routes);

// The Return confirmation: true on Return; any other key means the run is over, and the
// caller returns end_program().
[[nodiscard]] bool await_return(Console& console);
