// Runs a program and writes its peak resident size in KiB (the rusage of
// the ended child) to the file named first: bench_peak_rss OUT PROGRAM
// ARGS... Standard input and output pass through; the exit code is the
// program's. A small process of its own, since the peak a process reaches
// before it starts another program counts for that program too.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_peak_rss OUT PROGRAM [ARGS...]\n");
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench_peak_rss: fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        std::perror("bench_peak_rss: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    pid_t ended;
    do
        ended = wait4(pid, &status, 0, &usage);
    while (ended < 0 && errno == EINTR);
    if (ended < 0) {
        std::perror("bench_peak_rss: wait");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0) {
        std::perror("bench_peak_rss: the figure was not written");
        return 2;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
