// Test support: the simulator program qz_devsim, started with an argument vector and stopped
// again; its announcement lines ("NAME=value") are read from its standard output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fwltest {

// Owns one child process. pid_ is positive only after a successful spawn, and the destructor
// relies on that.
class DevsimProgram {
public:
    // Starts the program and waits (at most 10 s) until it announced `until`.
    bool Start(const std::vector<std::string>& args, const std::string& until)
    {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child writes its standard output into the pipe and drops the read end it does not
        // need.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The first argument is used as the program's path without a search in PATH, so args must
        // not be empty.
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its own write end, or read would never see the end of the stream
        // when the child exits.
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            pid_ = -1;
            return false;
        }
        std::string text;
        // At most 100 rounds of 100 ms each; output or its end finishes a round early.
        for (int waited = 0; waited < 100 && values_.count(until) == 0; ++waited) {
            struct pollfd pfd {
                out[0], POLLIN, 0
            };
            if (poll(&pfd, 1, 100) <= 0) continue;
            char buf[512];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
            size_t nl;
            // One read may end inside a line. The rest stays in text until its newline arrives.
            while ((nl = text.find('\n')) != std::string::npos) {
                const std::string line = text.substr(0, nl);
                text.erase(0, nl + 1);
                // Splits at the first equals sign, so "A=b=c" stores "b=c" under A.
                const auto eq = line.find('=');
                if (eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        close(out[0]);
        return values_.count(until) != 0;
    }
    // Gives an empty string for an unknown name as well as for an empty value.
    std::string Value(const std::string& name) const
    {
        auto it = values_.find(name);
        return it == values_.end() ? std::string() : it->second;
    }
    ~DevsimProgram()
    {
        // The check matters because kill with -1 would signal every process the user may reach.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

private:
    pid_t pid_ = -1;
    std::map<std::string, std::string> values_;
};

}  // namespace fwltest
