#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/windows/key_events.hpp"
#include "platform/windows/output_lock.hpp"
#include "platform/windows/windows.hpp"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform::windows {

namespace detail {

int error_number(unsigned long system_error) {
    switch (system_error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_INVALID_HANDLE:
    // A read or write its handle was not opened for: what POSIX calls a bad descriptor.
    case ERROR_ACCESS_DENIED:
        return EBADF;
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    default:
        return EIO;
    }
}

int error_number(void* handle, unsigned long system_error) {
    // A directory cannot be read (Windows says access denied or invalid function).
    FILE_STANDARD_INFO info{};
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) && info.Directory)
        return EISDIR;
    return error_number(system_error);
}

}  // namespace detail

namespace {

// The milliseconds left to a deadline, rounded up, for the system's waits.
DWORD milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left, 0, INFINITE - 1));
}

// How often a wait for keys looks whether the window changed.
constexpr DWORD window_check_ms = 250;

bool ended_stream(DWORD error) { return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF; }

// A pipe whose reader has gone: Windows says "being closed" or "broken", wine "not
// connected".
bool reader_gone(DWORD error) { return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED; }

}  // namespace

Handle standard_input() { return GetStdHandle(STD_INPUT_HANDLE); }
Handle standard_output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

namespace {

// The C runtimes may end a program given a descriptor they do not know: a stream whose
// handle is missing or closed has none (-2), or one that is not open.
bool valid_handle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    SetLastError(ERROR_SUCCESS);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == ERROR_SUCCESS;
}

void use_binary(FILE* stream, DWORD which) {
    const int descriptor = _fileno(stream);
    if (descriptor >= 0 && valid_handle(GetStdHandle(which))) _setmode(descriptor, _O_BINARY);
}

}  // namespace

void use_binary_standard_streams() {
    use_binary(stdin, STD_INPUT_HANDLE);
    use_binary(stdout, STD_OUTPUT_HANDLE);
    use_binary(stderr, STD_ERROR_HANDLE);
}

void HandleOutput::write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        detail::lock_output();
        const BOOL ok = WriteFile(handle_, p, asked, &written, nullptr);
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        detail::unlock_output();
        if (!ok) {
            if (reader_gone(error)) throw OutputFailed{EPIPE, true};
            throw OutputFailed{detail::error_number(handle_, error)};
        }
        if (written == 0) {
            Sleep(1);  // a pipe without waiting that is full: its reader has yet to take some
            continue;
        }
        p += written;
        left -= written;
    }
}

HandleInput::HandleInput(Handle handle, ConsoleTerminal& terminal)
    : handle_(handle), terminal_(terminal), keys_(terminal.key_code_page()) {
    DWORD mode = 0;
    console_ = handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
    pipe_ = !console_ && GetFileType(handle) == FILE_TYPE_PIPE;
}

ReadResult HandleInput::read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) {
    if (into.empty()) return {Arrival::bytes, 0};
    return console_ ? read_console(into, wait) : read_stream(into, wait);
}

ReadResult HandleInput::read_stream(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) {
    if (wait && pipe_) {
        // An anonymous pipe has no wait of its own: look into it until bytes come.
        const auto deadline = Clock::now() + *wait;
        while (true) {
            DWORD available = 0;
            if (!PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr)) {
                const DWORD error = GetLastError();
                if (ended_stream(error)) return {Arrival::ended};
                throw InputFailed{detail::error_number(handle_, error)};
            }
            if (available > 0) break;
            if (Clock::now() >= deadline) return {Arrival::timed_out};
            Sleep(1);
        }
    }
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
    if (!ReadFile(handle_, into.data(), asked, &got, nullptr)) {
        const DWORD error = GetLastError();
        if (ended_stream(error)) return {Arrival::ended};
        throw InputFailed{detail::error_number(handle_, error)};
    }
    if (got == 0) return {Arrival::ended};
    return {Arrival::bytes, got};
}

// What is held and what has come, record by record, until into is full, a record holds
// more than fits, or a window change waits behind the keys.
std::size_t HandleInput::fill(std::span<std::uint8_t> into) {
    std::size_t size = keys_.hand_out(into);
    while (size < into.size() && !keys_.holding() && !event_waiting_) {
        DWORD pending = 0;
        if (!GetNumberOfConsoleInputEvents(handle_, &pending)) throw InputFailed{detail::error_number(GetLastError())};
        if (pending == 0) break;
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(handle_, &record, 1, &got)) throw InputFailed{detail::error_number(GetLastError())};
        if (got == 0) break;
        if (record.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            keys_.take({key.bKeyDown != 0, key.wRepeatCount, key.wVirtualKeyCode,
                        static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState});
            size += keys_.hand_out(into.subspan(size));
        } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            terminal_.note_resized();  // a hint: the window is compared all the same
            event_waiting_ = true;
        }
        // Focus, mouse and menu events are no keys.
    }
    return size;
}

ReadResult HandleInput::read_console(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) {
    const auto deadline = Clock::now() + wait.value_or(std::chrono::milliseconds(0));
    while (true) {
        if (keys_.holding()) return {Arrival::bytes, fill(into)};
        if (event_waiting_ || terminal_.window_changed()) {
            event_waiting_ = false;
            return {Arrival::event};
        }
        const DWORD left = wait ? milliseconds_until(deadline) : INFINITE;
        const DWORD waited = WaitForSingleObject(handle_, std::min(left, window_check_ms));
        if (waited == WAIT_TIMEOUT) {
            if (wait && Clock::now() >= deadline) return {Arrival::timed_out};
            continue;
        }
        if (waited != WAIT_OBJECT_0) throw InputFailed{detail::error_number(GetLastError())};
        if (const std::size_t size = fill(into); size > 0) return {Arrival::bytes, size};
    }
}

TimerSleeper::TimerSleeper()
    : timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)),
      high_resolution_(timer_ != nullptr) {
    if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

TimerSleeper::~TimerSleeper() {
    if (timer_ != nullptr) CloseHandle(timer_);
}

void TimerSleeper::sleep_until(Clock::time_point deadline) {
    // The timer counts in 100 ns steps from now; the deadline is on the steady clock, so a
    // wake-up a little early sleeps again for what is left.
    while (true) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return;
        const auto steps = std::chrono::ceil<std::chrono::duration<long long, std::ratio<1, 10000000>>>(left).count();
        LARGE_INTEGER due{};
        due.QuadPart = -steps;
        if (timer_ != nullptr && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer_, INFINITE);
        } else {
            Sleep(milliseconds_until(deadline));
        }
    }
}

}  // namespace platform::windows
