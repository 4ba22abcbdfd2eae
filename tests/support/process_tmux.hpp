// A tmux server of the test's own, with one detached session (80x24 unless asked) whose pane (a
// pseudo-terminal) runs a shell command: keys go in with send-keys, the screen comes back
// with capture-pane. The server is killed when the object goes, however the test ended.
#pragma once

#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "support/process_child.hpp"

namespace process {

class TmuxServer {
public:
    // Whether a tmux program can be run at all.
    static bool available() {
        Child probe({"tmux", "-V"});
        if (probe.spawn_error() != 0) return false;
        const Outcome outcome = probe.finish();
        return outcome.exited && outcome.status == 0;
    }

    // The server and the pane speak UTF-8 whatever the test's own locale.
    explicit TmuxServer(const std::string& command, int columns = 80, int rows = 24)
        : socket_("shindan-tests-" + std::to_string(::getpid()) + "-" + std::to_string(next_id())),
          env_(environment_without({"TMUX", "TMUX_PANE", "LC_ALL", "LC_CTYPE", "LANG"})) {
        env_.emplace_back("LC_ALL=C.UTF-8");
        const Outcome outcome = tmux({"-f", "/dev/null", "new-session", "-d", "-s", session, "-x",
                                      std::to_string(columns), "-y", std::to_string(rows), command});
        started_ = outcome.exited && outcome.status == 0;
        if (!started_) error_ = outcome.err;
        if (started_) socket_path_ = trimmed(tmux({"display-message", "-p", "#{socket_path}"}).out);
    }

    // The server's socket file outlives it unless removed.
    ~TmuxServer() {
        tmux({"kill-server"});
        if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
    }

    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    bool started() const { return started_; }
    const std::string& error() const { return error_; }

    // send-keys with tmux key names ("z", "C-c", "Enter").
    bool send_keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args{"send-keys", "-t", session};
        args.insert(args.end(), keys.begin(), keys.end());
        const Outcome outcome = tmux(args);
        return outcome.exited && outcome.status == 0;
    }

    // The pane's text, one line per row.
    std::string screen() { return tmux({"capture-pane", "-p", "-t", session}).out; }

    // The same with each cell's rendition, as SGR sequences where it changes.
    std::string screen_with_renditions() { return tmux({"capture-pane", "-p", "-e", "-t", session}).out; }

    // The path of the pane's terminal device.
    std::string pane_tty() {
        return trimmed(tmux({"display-message", "-p", "-t", session, "#{pane_tty}"}).out);
    }

    // Polls the screen until one of its lines contains needle and, without its trailing
    // blanks, ends with line_end. False once the screen stops changing without it (the
    // screen is then printed), or at the guard.
    bool wait_for_line(std::string_view needle, std::string_view line_end = {}) {
        const auto holds = [&](const std::string& text) {
            std::size_t start = 0;
            while (start < text.size()) {
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                std::string_view line(text.data() + start, end - start);
                while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
                if (line.find(needle) != std::string_view::npos && line.ends_with(line_end)) return true;
                start = end + 1;
            }
            return false;
        };
        return support::wait_for_screen([&] { return screen(); }, holds,
                                        "a line with \"" + std::string(needle) + "\"" +
                                            (line_end.empty() ? "" : " ending \"" + std::string(line_end) + "\""));
    }

private:
    static constexpr const char* session = "shindan";

    static std::string trimmed(std::string line) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }

    static int next_id() {
        static std::atomic<int> id{0};
        return ++id;
    }

    Outcome tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-L", socket_});
        Child child(args, Stream::pipe(), Stream::pipe(), &env_);
        if (child.spawn_error() != 0) return {};
        return child.finish();
    }

    std::string socket_;
    std::string socket_path_;
    std::vector<std::string> env_;
    bool started_ = false;
    std::string error_;
};

}  // namespace process
