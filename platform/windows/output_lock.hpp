// Between the program's writes and the console's control events, which the system delivers
// on a thread of its own: the farewell bytes of a keyboard break never land inside a write,
// and once they are out nothing else is written.
#pragma once

namespace platform::windows::detail {

// Held around every write to a handle and while the farewell bytes change.
void lock_output();
void unlock_output();

// The system's error code as the C library's error number (for strerror), as a POSIX
// system gives it for the same fault.
int error_number(unsigned long system_error);
// The same for a failed read or write of handle: reading a directory is EISDIR.
int error_number(void* handle, unsigned long system_error);

}  // namespace platform::windows::detail
