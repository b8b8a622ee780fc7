// Helpers of the noxunzip tests: running the tool as a user would (standard input not a
// terminal, a time limit, its two output streams kept apart), reading a directory tree back
// for comparison, and the peers that make and extract archives.
#pragma once

#include "unzip/testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tooltest {

namespace fs = std::filesystem;
using testutil::Quote;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

inline const std::string NoxunzipPath = std::string(NOX_BIN_DIR) + "/noxunzip";

struct ToolResult {
    int Status = -1;       // the exit status; -N when killed by signal N
    bool TimedOut = false; // killed because it ran past the limit
    std::string Out;
    std::string Err;
    // True when the tool ended by itself with one of its documented statuses.
    bool Orderly() const { return !TimedOut && Status >= 0 && Status <= 3; }
};

// Runs noxunzip with Args in Dir (the current directory when empty), standard input from
// /dev/null, NOXUNZIP_PASSWORD unset unless Env sets it ("NAME=value" items), and kills it
// after TimeoutSeconds.
inline ToolResult RunTool(const std::vector<std::string>& Args, const std::string& Dir = {},
                          const std::vector<std::string>& Env = {}, int TimeoutSeconds = 60) {
    ToolResult r;
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return r;
    // posix_spawn rather than fork: copying the address space of a test process under the
    // sanitizers, hundreds of times, costs more than the runs themselves.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    if (!Dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, Dir.c_str());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("NOXUNZIP_PASSWORD=", 0) != 0) env.emplace_back(*e);
    env.insert(env.end(), Env.begin(), Env.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {NoxunzipPath};
    args.insert(args.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, NoxunzipPath.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        return r;
    }
    ::close(out[1]);
    ::close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.Out, &r.Err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.TimedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buf[8192];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return r;
}

// What a run shows when an expectation about it fails.
inline std::string Show(const ToolResult& R) {
    return "status " + std::to_string(R.Status) + (R.TimedOut ? " (timed out)" : "") +
           "\n--- stdout ---\n" + R.Out + "--- stderr ---\n" + R.Err;
}

// A directory tree as relative path -> contents; directories map to "<dir>".
using Tree = std::map<std::string, std::string>;

inline Tree ReadTree(const std::string& Root) {
    Tree tree;
    if (!fs::exists(Root)) return tree;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        const std::string rel = fs::relative(e.path(), Root).string();
        if (e.is_symlink())
            tree[rel] = "<link>";
        else if (e.is_directory())
            tree[rel] = "<dir>";
        else
            tree[rel] = ReadFile(e.path().string());
    }
    return tree;
}

// The differences between two trees, one line each; empty when they are equal.
inline std::string TreeDiff(const Tree& Expected, const Tree& Actual) {
    std::string diff;
    for (const auto& [path, data] : Expected) {
        const auto it = Actual.find(path);
        if (it == Actual.end())
            diff += "missing: " + path + "\n";
        else if (it->second != data)
            diff += "differs: " + path + " (" + std::to_string(it->second.size()) + " bytes, " +
                    std::to_string(data.size()) + " expected)\n";
    }
    for (const auto& [path, data] : Actual)
        if (Expected.find(path) == Expected.end()) diff += "extra: " + path + "\n";
    return diff;
}

// Extracts Archive with Info-ZIP unzip into Dir, the reference tree of the conformance tests.
inline void UnzipInto(const std::string& Archive, const std::string& Dir) {
    testutil::MustRun("unzip -qq -o " + Quote(Archive) + " -d " + Quote(Dir));
}

// A stored entry of a crafted archive with the writer's usual fields.
inline testutil::CraftEntry Stored(const std::string& Name, const std::string& Data) {
    testutil::CraftEntry e;
    e.Name = Name;
    e.Data = Data;
    return e;
}

// Deterministic bytes: text that compresses well when Text is true, else bytes that do not.
inline std::string Filler(size_t Size, uint32_t Seed, bool Text) {
    static const char* const Words[] = {"extract ", "archive ", "entry ", "deflate ",
                                        "window ",  "header ",  "\n",     "central "};
    std::string data;
    data.reserve(Size + 16);
    uint32_t x = Seed * 2654435761u + 1;
    while (data.size() < Size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (Text)
            data += Words[x & 7];
        else
            data += static_cast<char>(x >> 24);
    }
    data.resize(Size);
    return data;
}

} // namespace tooltest
