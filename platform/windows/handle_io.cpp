#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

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
        return EBADF;
    case ERROR_ACCESS_DENIED:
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

}  // namespace detail

namespace {

// The milliseconds left to a deadline, rounded up, for the system's waits.
DWORD milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left, 0, INFINITE - 1));
}

bool ended_stream(DWORD error) { return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF; }

// A pipe whose reader has gone: Windows says "being closed" or "broken", wine "not
// connected".
bool reader_gone(DWORD error) { return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED; }

// The most bytes one key's character takes in either code page (a UTF-8 character
// outside the BMP).
constexpr std::size_t longest_key = 4;

}  // namespace

Handle standard_input() { return GetStdHandle(STD_INPUT_HANDLE); }
Handle standard_output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

void use_binary_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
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
            throw OutputFailed{detail::error_number(error)};
        }
        if (written == 0) throw OutputFailed{EIO};
        p += written;
        left -= written;
    }
}

HandleInput::HandleInput(Handle handle, ConsoleTerminal& terminal) : handle_(handle), terminal_(terminal) {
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
                throw InputFailed{detail::error_number(error)};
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
        throw InputFailed{detail::error_number(error)};
    }
    if (got == 0) return {Arrival::ended};
    return {Arrival::bytes, got};
}

std::size_t HandleInput::hand_out(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), converted_size_);
    for (std::size_t i = 0; i < count; ++i) into[i] = converted_[(converted_start_ + i) % converted_.size()];
    converted_start_ = (converted_start_ + count) % converted_.size();
    converted_size_ -= count;
    return count;
}

void HandleInput::take_key(const void* event) {
    const KEY_EVENT_RECORD& key = *static_cast<const KEY_EVENT_RECORD*>(event);
    const char16_t unit = static_cast<char16_t>(key.uChar.UnicodeChar);
    // A character typed as Alt and digits on the keypad comes with the release of Alt;
    // every other release, and a key without a character (Shift, an arrow without
    // sequences), is no key.
    if (unit == 0 || (!key.bKeyDown && key.wVirtualKeyCode != VK_MENU)) return;
    wchar_t units[2] = {static_cast<wchar_t>(unit), 0};
    int length = 1;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_surrogate_ = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (high_surrogate_ == 0) return;
        units[0] = static_cast<wchar_t>(high_surrogate_);
        units[1] = static_cast<wchar_t>(unit);
        length = 2;
    }
    high_surrogate_ = 0;
    char bytes[8];
    const int size = WideCharToMultiByte(terminal_.key_code_page(), 0, units, length, bytes, sizeof bytes, nullptr, nullptr);
    if (size <= 0) return;
    // A held key may come as one event with a count; as many as there is room for.
    for (WORD repeat = std::max<WORD>(key.wRepeatCount, 1); repeat > 0; --repeat) {
        if (converted_.size() - converted_size_ < static_cast<std::size_t>(size)) return;
        for (int i = 0; i < size; ++i)
            converted_[(converted_start_ + converted_size_++) % converted_.size()] = static_cast<std::uint8_t>(bytes[i]);
    }
}

ReadResult HandleInput::read_console(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) {
    const auto deadline = Clock::now() + wait.value_or(std::chrono::milliseconds(0));
    while (true) {
        if (converted_size_ > 0) return {Arrival::bytes, hand_out(into)};
        if (event_waiting_) {
            event_waiting_ = false;
            return {Arrival::event};
        }
        const DWORD waited = WaitForSingleObject(handle_, wait ? milliseconds_until(deadline) : INFINITE);
        if (waited == WAIT_TIMEOUT) return {Arrival::timed_out};
        if (waited != WAIT_OBJECT_0) throw InputFailed{detail::error_number(GetLastError())};
        // Everything that has come, one event at a time, while a key still fits.
        while (!event_waiting_ && converted_.size() - converted_size_ >= longest_key) {
            DWORD pending = 0;
            if (!GetNumberOfConsoleInputEvents(handle_, &pending)) throw InputFailed{detail::error_number(GetLastError())};
            if (pending == 0) break;
            INPUT_RECORD record{};
            DWORD got = 0;
            if (!ReadConsoleInputW(handle_, &record, 1, &got)) throw InputFailed{detail::error_number(GetLastError())};
            if (got == 0) break;
            if (record.EventType == KEY_EVENT) {
                take_key(&record.Event.KeyEvent);
            } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                terminal_.note_resized();
                event_waiting_ = true;
            }
            // Focus, mouse and menu events are no keys.
        }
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
