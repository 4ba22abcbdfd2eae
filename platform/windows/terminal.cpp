#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/windows/output_lock.hpp"
#include "platform/windows/windows.hpp"

namespace platform::windows {

namespace {

// What the control handler (on a thread the system starts) and the crash filter need:
// the user's modes and code pages, saved before anything is changed.
struct Saved {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    // The console's input opened by name, for Quick Edit, where standard input is no
    // console but standard output is.
    HANDLE keyboard = nullptr;
    bool input_is_console = false;
    bool output_is_console = false;
    bool keyboard_is_console = false;
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    DWORD keyboard_mode = 0;
    UINT input_code_page = 0;
    UINT output_code_page = 0;
};
Saved g_saved;
// The user's modes are saved (and may be changed): giving back puts them back.
std::atomic<bool> g_changed{false};
std::atomic<bool> g_resized{false};
SRWLOCK g_output_lock = SRWLOCK_INIT;
// Held while the modes are taken or given back: a keyboard break waits for either to end,
// so that it never ends the process with the console half given back.
SRWLOCK g_modes_lock = SRWLOCK_INIT;

std::array<std::uint8_t, Terminal::farewell_capacity> g_farewell{};
std::size_t g_farewell_size = 0;

// What a keyboard break does: end the run (status 0, after the farewell); or, once the
// run has given the console back, wait for the status the program is about to end with
// and end with that, so that a break then turns no failure into a success.
constexpr int break_ends_run = -1;
constexpr int break_awaits_status = -2;
std::atomic<int> g_break{break_ends_run};
// How long a break after the run waits for its status (the report of a failure is
// being written) before it ends the process as a break during the run does.
constexpr int status_wait_ms = 1000;

// How long the keyboard break waits for a write in progress to end before it sends the
// farewell anyway (a console whose output is held by a selection never ends it).
constexpr int farewell_wait_ms = 200;

// Changing Quick Edit takes the extended flags with it.
DWORD with_extended_flags(DWORD mode) { return (mode & ENABLE_QUICK_EDIT_MODE) != 0 ? mode | ENABLE_EXTENDED_FLAGS : mode; }

// With the modes lock held.
void save_user_modes_locked(bool input_is_console, bool output_is_console) {
    if (g_changed) return;
    g_saved.input_is_console = input_is_console && GetConsoleMode(g_saved.input, &g_saved.input_mode);
    g_saved.output_is_console = output_is_console && GetConsoleMode(g_saved.output, &g_saved.output_mode);
    g_saved.keyboard_is_console = g_saved.keyboard != nullptr && GetConsoleMode(g_saved.keyboard, &g_saved.keyboard_mode);
    g_saved.input_code_page = GetConsoleCP();
    g_saved.output_code_page = GetConsoleOutputCP();
    g_changed = true;
}

// With the modes lock held.
void restore_user_modes_locked() {
    if (!g_changed.exchange(false)) return;
    if (g_saved.input_is_console) {
        // Keys typed for the program and not read stay with it.
        FlushConsoleInputBuffer(g_saved.input);
        SetConsoleMode(g_saved.input, with_extended_flags(g_saved.input_mode));
    }
    // Keys typed there were never the program's: they stay for the shell.
    if (g_saved.keyboard_is_console) SetConsoleMode(g_saved.keyboard, with_extended_flags(g_saved.keyboard_mode));
    if (g_saved.output_is_console) SetConsoleMode(g_saved.output, g_saved.output_mode);
    if (GetConsoleCP() != g_saved.input_code_page) SetConsoleCP(g_saved.input_code_page);
    if (GetConsoleOutputCP() != g_saved.output_code_page) SetConsoleOutputCP(g_saved.output_code_page);
}

void restore_user_modes() {
    AcquireSRWLockExclusive(&g_modes_lock);
    restore_user_modes_locked();
    ReleaseSRWLockExclusive(&g_modes_lock);
}

void send_farewell() {
    for (int waited = 0; waited < farewell_wait_ms && !TryAcquireSRWLockExclusive(&g_output_lock); ++waited) Sleep(1);
    // The lock is kept (or was never had): nothing more is written by the program.
    if (!g_changed || !g_saved.output_is_console || g_farewell_size == 0) return;
    DWORD written = 0;
    WriteFile(g_saved.output, g_farewell.data(), static_cast<DWORD>(g_farewell_size), &written, nullptr);
}

BOOL WINAPI on_control(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: {
        int status = g_break;
        for (int waited = 0; status == break_awaits_status && waited < status_wait_ms; ++waited) {
            Sleep(1);
            status = g_break;
        }
        if (status < 0) {
            send_farewell();
            restore_user_modes();
            status = 0;
        }
        // Like _exit: nothing of the C runtime runs on this thread while the program's
        // own thread may be anywhere.
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
        return TRUE;
    }
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        restore_user_modes();
        return FALSE;  // the system's own handler ends the process
    default:
        return FALSE;
    }
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
    // A crash while the modes change cannot wait for the lock its own thread holds.
    if (TryAcquireSRWLockExclusive(&g_modes_lock)) {
        restore_user_modes_locked();
        ReleaseSRWLockExclusive(&g_modes_lock);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

int system_set_mode(Handle handle, unsigned long mode) { return SetConsoleMode(handle, mode); }

bool is_console(HANDLE handle, DWORD& mode) { return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0; }

}  // namespace

namespace detail {

void lock_output() { AcquireSRWLockExclusive(&g_output_lock); }
void unlock_output() { ReleaseSRWLockExclusive(&g_output_lock); }

}  // namespace detail

bool alone_on_own_console(ProcessLister list) {
    DWORD ids[2] = {};
    const DWORD count = list != nullptr ? list(ids, 2) : GetConsoleProcessList(ids, 2);
    DWORD mode = 0;
    return count == 1 && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void wait_for_key() {
    HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (keyboard == INVALID_HANDLE_VALUE) return;
    FlushConsoleInputBuffer(keyboard);
    while (WaitForSingleObject(keyboard, INFINITE) == WAIT_OBJECT_0) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(keyboard, &record, 1, &got)) break;
        if (got == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
        if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU && key != VK_LWIN && key != VK_RWIN) break;
    }
    CloseHandle(keyboard);
}

bool japanese_user_language() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE; }

ConsoleTerminal::ConsoleTerminal(ModeSetter set_mode) : set_mode_(set_mode != nullptr ? set_mode : system_set_mode) {
    DWORD mode = 0;
    g_saved.input = GetStdHandle(STD_INPUT_HANDLE);
    g_saved.output = GetStdHandle(STD_OUTPUT_HANDLE);
    input_is_console_ = is_console(g_saved.input, mode);
    output_is_console_ = is_console(g_saved.output, mode);
    if (output_is_console_ && !input_is_console_) {
        g_saved.keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        if (g_saved.keyboard == INVALID_HANDLE_VALUE) g_saved.keyboard = nullptr;
    }
    UINT current = output_is_console_ ? GetConsoleOutputCP() : input_is_console_ ? GetConsoleCP() : GetACP();
    code_page_ = current == shift_jis_code_page ? shift_jis_code_page : utf8_code_page;
    g_break = break_ends_run;
    // Handlers first: a break that comes while the modes are being switched still finds
    // what to give back. The handler stays for the rest of the process: without it a
    // break after the run would meet the system's own, which ends with a status of its own.
    static const bool handler_set = SetConsoleCtrlHandler(on_control, TRUE) != 0;
    (void)handler_set;
    SetUnhandledExceptionFilter(on_crash);
}

ConsoleTerminal::~ConsoleTerminal() {
    give_back();
    AcquireSRWLockExclusive(&g_modes_lock);
    if (g_saved.keyboard != nullptr) CloseHandle(g_saved.keyboard);
    g_saved.keyboard = nullptr;
    ReleaseSRWLockExclusive(&g_modes_lock);
}

void ConsoleTerminal::run_over() {
    int running = break_ends_run;
    g_break.compare_exchange_strong(running, break_awaits_status);
}

void ConsoleTerminal::end_breaks_with(int status) { g_break = status; }

std::optional<WindowSize> ConsoleTerminal::window_size() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!output_is_console_ || !GetConsoleScreenBufferInfo(g_saved.output, &info)) return std::nullopt;
    return WindowSize{info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

bool ConsoleTerminal::interprets_sequences() const {
    if (!output_is_console_) return true;
    // Under the lock and with the user's modes saved first: a break while the mode is
    // tried waits for it to be put back, or finds it to put back.
    AcquireSRWLockExclusive(&g_modes_lock);
    save_user_modes_locked(input_is_console_, output_is_console_);
    const DWORD mode = g_saved.output_mode;
    bool interprets = true;
    if (g_saved.output_is_console && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
        interprets = set_mode_(g_saved.output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        if (interprets) SetConsoleMode(g_saved.output, mode);
    }
    ReleaseSRWLockExclusive(&g_modes_lock);
    return interprets;
}

std::string ConsoleTerminal::codeset() const { return code_page_ == shift_jis_code_page ? "SHIFT_JIS" : "UTF-8"; }

std::optional<Charset> ConsoleTerminal::charset() const {
    return code_page_ == shift_jis_code_page ? Charset::shift_jis : Charset::utf8;
}

namespace {

// Quick Edit off: a click's selection would hold every write (and so the keys' echo)
// until it ended.
DWORD without_quick_edit(DWORD mode) {
    return (mode & ENABLE_QUICK_EDIT_MODE) != 0 ? (mode & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE)) | ENABLE_EXTENDED_FLAGS
                                                : mode;
}

}  // namespace

void ConsoleTerminal::take_keyboard() {
    if (!input_is_console_ && !output_is_console_) return;
    AcquireSRWLockExclusive(&g_modes_lock);
    // The modes are saved once, by the first of the probe and this; taken again (after a
    // give-back), they are set again from what was saved.
    save_user_modes_locked(input_is_console_, output_is_console_);
    if (GetConsoleCP() != code_page_) SetConsoleCP(code_page_);
    if (GetConsoleOutputCP() != code_page_) SetConsoleOutputCP(code_page_);
    if (g_saved.output_is_console) {
        const DWORD vt = g_saved.output_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
        if (!set_mode_(g_saved.output, vt | DISABLE_NEWLINE_AUTO_RETURN)) set_mode_(g_saved.output, vt);
    }
    if (g_saved.input_is_console) {
        // Processed input keeps Ctrl-C a break rather than a key; window input brings
        // the buffer's changes. Mouse events are no keys, and asked for they would take
        // the mouse from the terminal's own selection.
        const DWORD keys = without_quick_edit(
            (g_saved.input_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT)) |
            ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
        if (!set_mode_(g_saved.input, keys | ENABLE_VIRTUAL_TERMINAL_INPUT)) set_mode_(g_saved.input, keys);
    }
    // The screens shown with the keys from a pipe: only the selection matters there.
    if (g_saved.keyboard_is_console && without_quick_edit(g_saved.keyboard_mode) != g_saved.keyboard_mode)
        set_mode_(g_saved.keyboard, without_quick_edit(g_saved.keyboard_mode));
    g_break = break_ends_run;
    ReleaseSRWLockExclusive(&g_modes_lock);
    last_size_ = window_size();
}

void ConsoleTerminal::give_back() {
    AcquireSRWLockExclusive(&g_modes_lock);
    const bool given_back = g_changed;
    restore_user_modes_locked();
    if (given_back) run_over();
    ReleaseSRWLockExclusive(&g_modes_lock);
}

void ConsoleTerminal::set_farewell(std::span<const std::uint8_t> bytes) {
    detail::lock_output();
    g_farewell_size = std::min(bytes.size(), g_farewell.size());
    std::copy_n(bytes.begin(), g_farewell_size, g_farewell.begin());
    detail::unlock_output();
}

TerminalEvents ConsoleTerminal::take_events() {
    TerminalEvents events;
    events.resized = g_resized.exchange(false);
    return events;
}

void ConsoleTerminal::note_resized() {
    g_resized = true;
    last_size_ = window_size();
}

bool ConsoleTerminal::window_changed() {
    const std::optional<WindowSize> size = window_size();
    const bool same = size.has_value() == last_size_.has_value() &&
                      (!size || (size->columns == last_size_->columns && size->rows == last_size_->rows));
    if (same) return false;
    g_resized = true;
    last_size_ = size;
    return true;
}

}  // namespace platform::windows
