// One whole process as the benchmarks time it beside another (cat): its output thrown away, how
// it ended, its wall time and its processor time (user and system, as /usr/bin/time counts it).
// POSIX only.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace maplens::bench {

struct ProcessRun {
    bool exited = false;  // ended by itself, not by a signal
    int status = -1;      // its exit status, when it exited
    double wallMs = 0;
    double cpuMs = 0;
};

// Runs `args` (the program first, found on PATH) and waits for it.
inline ProcessRun RunProcess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    struct rusage usage = {};
    const bool waited = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                        wait4(pid, &status, 0, &usage) == pid;
    run.wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!waited) return run;
    run.exited = WIFEXITED(status);
    if (run.exited) run.status = WEXITSTATUS(status);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return run;
}

}  // namespace maplens::bench
