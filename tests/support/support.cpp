// Child processes with captured output, scratch folders and file helpers for the tests.
#include "support.h"

#include <sys/resource.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {
// Set in the children of run_in_child: they end through the library's exit(1) with records of
// the parent test still allocated, which is not a leak of the code under test.
bool g_in_child = false;
}  // namespace

// LeakSanitizer asks this hook before its check at exit.
extern "C" int __lsan_is_turned_off() { return g_in_child ? 1 : 0; }

namespace msakit_test {

// The rewind is needed after run_in_child: the child's writes moved the file offset that parent
// and child share, so a plain read would start at the end. On a descriptor that cannot seek,
// reading goes on from where it stands.
std::string slurp_fd(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
    return text;
}

namespace {

int scratch_fd() {
    FILE *f = std::tmpfile();
    if (f == nullptr) throw std::runtime_error("tmpfile failed");
    // The duplicate has a number of its own, so the caller can close it without touching the
    // stream.
    return dup(fileno(f));  // the FILE is left open on purpose; the fd outlives it
}

}  // namespace

ChildResult run_in_child(const std::function<void()> &body) {
    const int out_fd = scratch_fd();
    const int err_fd = scratch_fd();
    // Text still buffered in the parent would be copied by the fork and flushed by the child into
    // the captured output.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        g_in_child = true;
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        body();
        // Needed because _exit writes out no stdio buffers. _exit itself skips the exit handlers
        // and static destructors inherited from the test program.
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    // The child writes to files, not pipes, so it cannot block on a full buffer while the parent
    // waits here before reading.
    waitpid(pid, &status, 0);
    ChildResult result;
    result.exited = WIFEXITED(status);
    // A child that calls exit(1) gives exit_code 1 and signal 0; one ended by SIGABRT gives
    // exit_code -1 and that signal's number.
    result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = slurp_fd(out_fd);
    result.err = slurp_fd(err_fd);
    close(out_fd);
    close(err_fd);
    return result;
}

ScratchDir::ScratchDir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/msakit-test-XXXXXX";
    // mkdtemp replaces the six X characters inside the string itself, so the path is stored only
    // after the call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The overload taking an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::file(const std::string &name) const { return path_ + "/" + name; }

void write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string external_data_dir() {
    const std::string dir = std::string(MSAKIT_SOURCE_DIR) + "/../shared/testdata/external";
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

std::uint32_t random_seed(const char *test, std::uint32_t default_seed) {
    std::uint32_t seed = default_seed;
    if (const char *s = std::getenv("MSAKIT_TEST_SEED"))
        seed = static_cast<std::uint32_t>(std::stoul(s));
    std::cout << test << " random seed: " << seed << " (set MSAKIT_TEST_SEED to replay)\n";
    return seed;
}

// The first number in statm is the mapped size in pages, counted here as 4096 bytes each: 1000
// pages and 1,000,000 more give a limit of 5,096,000. If it cannot be read, the limit is the extra
// amount alone. The hard limit is lowered too, so an unprivileged process cannot raise it again.
void limit_address_space_to_more(size_t more) {
    long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + static_cast<rlim_t>(more);
    const rlimit as{limit, limit};
    setrlimit(RLIMIT_AS, &as);
}

bool built_with_asan() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

ThreadSetting::ThreadSetting(const char *count) {
    const char *saved = std::getenv("MSAKIT_THREADS");
    had_ = saved != nullptr;
    // Copied into a string because the setenv or unsetenv below may invalidate the pointer from
    // getenv. had_ keeps an unset variable apart from one set to an empty value.
    if (had_) saved_ = saved;
    if (count == nullptr)
        unsetenv("MSAKIT_THREADS");
    else
        setenv("MSAKIT_THREADS", count, 1);
}

ThreadSetting::~ThreadSetting() {
    if (had_)
        setenv("MSAKIT_THREADS", saved_.c_str(), 1);
    else
        unsetenv("MSAKIT_THREADS");
}

}  // namespace msakit_test
