// Shared test helpers: running a piece of library code in a child process to see its exit
// status and its exact stdout/stderr bytes, scratch folders and small file helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace msakit_test {

struct ChildResult {
    bool exited = false;  // ended through exit(), not by a signal
    int exit_code = -1;   // exit status when exited
    int signal = 0;       // terminating signal otherwise
    std::string out;      // everything written to stdout
    std::string err;      // everything written to stderr
};

// Runs body in a forked child with stdout and stderr captured; a body that returns exits 0.
ChildResult run_in_child(const std::function<void()> &body);

// A fresh directory under TMPDIR, removed with its contents when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string &name) const;

private:
    std::string path_;
};

// Everything a descriptor holds, read from its start (where it can seek) to its end.
std::string slurp_fd(int fd);

void write_file(const std::string &path, const std::string &content);
std::string read_file(const std::string &path);

// The folder of real files from other projects, or "" when it is not beside the checkout.
std::string external_data_dir();

// The seed of a seeded random test: MSAKIT_TEST_SEED when set (to replay a failure), otherwise
// default_seed. Printed with the test's name, so every run says what it drew.
std::uint32_t random_seed(const char *test, std::uint32_t default_seed = 20261221);

// True in builds with AddressSanitizer, where address-space limits cannot be used.
bool built_with_asan();

// In a child process: limits the address space to what the process maps now plus `more`
// bytes, so that the allocations of the call under test run out partway.
void limit_address_space_to_more(size_t more);

// Sets MSAKIT_THREADS for the life of the object (nullptr unsets it: the library's own choice)
// and puts the old setting back.
class ThreadSetting {
public:
    explicit ThreadSetting(const char *count);
    explicit ThreadSetting(int count) : ThreadSetting(std::to_string(count).c_str()) {}
    ~ThreadSetting();
    ThreadSetting(const ThreadSetting &) = delete;
    ThreadSetting &operator=(const ThreadSetting &) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

}  // namespace msakit_test
