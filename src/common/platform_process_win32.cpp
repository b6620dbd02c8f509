// Windows side of the process adapter (see platform_process.h): CreateProcessW
// with the command line windows_command_line() builds, in UTF-16, and a pipe
// for the output. No cmd.exe in between, so its own quoting never applies.
#ifdef _WIN32
#include <windows.h>

#include <string>
#include <system_error>
#include <vector>

#include "common/command_line.h"
#include "common/platform_process.h"
#include "common/utf8_path.h"

namespace gatecraft::platform {
namespace {

// Converts UTF-8 to the UTF-16 text that the Windows calls take, through the path conversion.
std::wstring wide(const std::string& utf8) { return path_from_utf8(utf8).native(); }

std::string system_message(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}

// Owns one HANDLE and closes it on destruction; put() hands out its address to calls that fill it
// in.
class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    HANDLE* put() { return &h_; }
    void close() {
        // Both null and INVALID_HANDLE_VALUE mean nothing is open, so a failed CreateFileW wrapped
        // here is never closed.
        if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_;
};

}  // namespace

ProcessRun run_process(const std::filesystem::path& program, std::span<const std::string> arguments,
                       bool with_errors) {
    ProcessRun run;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle read_end, write_end;
    // Both ends are created inheritable, then the read end loses that flag, so only the write end
    // passes to the child.
    if (!CreatePipe(read_end.put(), write_end.put(), &inherit, 0) ||
        !SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) {
        run.error = system_message(GetLastError());
        return run;
    }
    // The NUL device serves as empty standard input, made inheritable by the same attributes as
    // the pipe.
    Handle nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                               0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.get();
    startup.hStdOutput = write_end.get();
    // Without with_errors, the child's error output goes to this process's own standard error.
    startup.hStdError = with_errors ? write_end.get() : GetStdHandle(STD_ERROR_HANDLE);

    // The program's own name leads the command line, ahead of the arguments.
    std::wstring line = wide(windows_command_line(utf8_from_path(program), arguments));
    PROCESS_INFORMATION process{};
    // Naming the program as the application keeps Windows from searching the path for it; TRUE
    // lets the child inherit the handles marked inheritable above.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
        run.error = system_message(GetLastError());
        return run;
    }
    Handle process_handle(process.hProcess), thread_handle(process.hThread);
    write_end.close();  // the child holds the only writing end now: EOF when it ends
    // Reading ends when ReadFile fails or returns nothing, which happens once the child's end of
    // the pipe closes; only then does the code wait for the process to end.
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_end.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) run.output.append(buffer, n);
    WaitForSingleObject(process_handle.get(), INFINITE);
    DWORD code = 0;
    // If the exit code cannot be read, exit_code stays -1.
    if (GetExitCodeProcess(process_handle.get(), &code)) run.exit_code = static_cast<int>(code);
    return run;
}

}  // namespace gatecraft::platform
#endif
