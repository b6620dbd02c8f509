// POSIX side of the process adapter (see platform_process.h): posix_spawn
// with the arguments as argv and a pipe for the output.
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/platform_process.h"

extern char** environ;

namespace gatecraft::platform {

ProcessRun run_process(const std::filesystem::path& program, std::span<const std::string> arguments,
                       bool with_errors) {
    ProcessRun run;
    int pipe_ends[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the dup2 actions below give it copies on
    // standard output (and error) that do not carry that flag.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        run.error = std::strerror(errno);
        return run;
    }
    std::vector<char*> argv;
    std::string name = program.native();
    argv.push_back(name.data());
    // argv needs writable char pointers, so the arguments are copied into `words`, which must stay
    // alive until the spawn; the list ends with the null that posix_spawn expects.
    std::vector<std::string> words(arguments.begin(), arguments.end());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    if (with_errors) posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, name.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (rc != 0) {
        ::close(pipe_ends[0]);
        run.error = std::strerror(rc);
        return run;
    }
    char buffer[4096];
    ssize_t n;
    // A negative count from an interrupted read is retried; any other error ends reading.
    while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0) {
        if (n > 0) run.output.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(pipe_ends[0]);
    int status = 0;
    // waitpid also collects the ended child, and it is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that did not exit normally, such as one ended by a signal, gets -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace gatecraft::platform
#endif
