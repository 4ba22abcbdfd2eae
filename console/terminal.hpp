// The terminal owner: puts the input terminal in single-key mode and gives the user's
// modes back on every way out, signals included.
#pragma once

class TerminalModes {
public:
    // Records the modes of fd (a terminal) and switches it to single-key mode: no line
    // editing, no echo by the driver, Return arrives as 13, no flow control. Interrupt,
    // quit and suspend keys still raise their signals.
    explicit TerminalModes(int fd);
    ~TerminalModes();
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;

    // Gives the recorded modes back now (idempotent).
    void restore();
    bool active() const { return active_; }

private:
    bool active_ = false;
};

// Keyboard break (Ctrl-C) ends the run with status 0 and writes nothing; SIGTERM, SIGHUP
// and SIGQUIT end it as the signal would, without a core; Ctrl-Z suspends and resumes.
// In every case the terminal modes are given back first.
void install_signal_handlers();
