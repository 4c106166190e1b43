/*
 * Starts a program with its standard output on a pipe and takes the socket name from the first
 * line it prints. The constructor blocks until that line comes or the child ends, and leaves
 * either a socket or an error text. The destructor ends and reaps the child.
 */
#include "testsupport/DevsimProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

DevsimProcess::DevsimProcess(const std::string& program, std::vector<std::string> args)
{
    int out[2];
    if (::pipe(out) != 0) {
        startError_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Must precede the loop below: inserting moves the strings that argv points into.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        // No child exists, so the destructor must find nothing to signal.
        pid_ = -1;
        startError_ = program + ": " + std::strerror(rc);
        ::close(out[0]);
        return;
    }
    FILE* f = ::fdopen(out[0], "r");
    if (!f) {
        ::close(out[0]);
        startError_ = "fdopen failed";
        return;
    }
    char line[512] = {};
    if (std::fgets(line, sizeof line, f)) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const std::string prefix = "QZ_DEVSIM=";
        // "QZ_DEVSIM=/tmp/a" gives "/tmp/a".
        if (s.rfind(prefix, 0) == 0)
            socket_ = s.substr(prefix.size());
        else
            startError_ = program + " printed \"" + s + "\" in place of its socket";
    } else {
        // End of file is seen here only because the parent closed its own write end after the
        // spawn.
        startError_ = program + " ended without naming its socket";
    }
    std::fclose(f);
}

DevsimProcess::~DevsimProcess()
{
    // kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}
