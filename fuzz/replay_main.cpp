// A main for the fuzz targets without libFuzzer: runs LLVMFuzzerTestOneInput on every file
// named (a folder stands for the files directly inside it, hidden ones left out; a folder
// named with a trailing '/' may be absent), each in a child process of its own, as CTest
// replays the seed corpora and the saved reproducers.
//
// An input passes when its child returns from the entry point, or ends with status 1 through a
// fatal report (the library's own way to refuse a file), within the time and memory the CI
// fuzz run allows; a signal, a sanitizer report, a leak, a hang or a memory blow-up fails it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// The limits of the CI fuzz run (-rss_limit_mb=512, and its default of 1200 s per input cut to
// what a replayed input, small by nature, may take).
constexpr long kRssLimitMb = 512;
constexpr unsigned kSecondsPerInput = 60;

// Set once the entry point has returned in the child: a child that ends inside it through a
// fatal report still holds what the reader had made, which is no leak.
bool returned_from_entry = false;

std::vector<std::string> inputs_named(int argc, char **argv) {
    namespace fs = std::filesystem;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (!fs::is_directory(argv[i], error)) {
            const bool optional_folder = !fs::exists(argv[i], error) && *argv[i] != 0 &&
                                         argv[i][std::strlen(argv[i]) - 1] == '/';
            if (!optional_folder) inputs.emplace_back(argv[i]);
            continue;
        }
        std::vector<std::string> inside;
        for (const auto &entry : fs::directory_iterator(argv[i], error)) {
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
                inside.push_back(entry.path().string());
            }
        }
        std::sort(inside.begin(), inside.end());
        inputs.insert(inputs.end(), inside.begin(), inside.end());
    }
    return inputs;
}

bool read_whole(const std::string &path, std::string &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Everything the descriptor gives until its end.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs the entry point on bytes in a child; "" when the run passed, else what went wrong
// followed by what the child wrote to standard error (the readers' reports stay unseen when
// the input passes).
std::string replay(const std::string &bytes) {
    int err[2];
    if (::pipe(err) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::string("cannot fork: ") + std::strerror(errno);
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::close(err[1]);
        ::alarm(kSecondsPerInput);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        returned_from_entry = true;
        std::exit(0);
    }
    ::close(err[1]);
    const std::string said = drain(err[0]);
    ::close(err[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return std::string("cannot wait: ") + std::strerror(errno);
    }
    std::string problem;
    const long peak_mb = usage.ru_maxrss / 1024;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        problem = "ran longer than " + std::to_string(kSecondsPerInput) + " s";
    } else if (WIFSIGNALED(status)) {
        problem = std::string("ended by signal ") + strsignal(WTERMSIG(status));
    } else if (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1) {
        problem = "ended with status " + std::to_string(WEXITSTATUS(status));
    } else if (peak_mb > kRssLimitMb) {
        problem = "used " + std::to_string(peak_mb) + " MB, more than " +
                  std::to_string(kRssLimitMb) + " MB";
    }
    return problem.empty() ? problem : problem + "\n" + said;
}

}  // namespace

extern "C" int __lsan_is_turned_off() { return returned_from_entry ? 0 : 1; }
// Sanitizer reports end the child with a status of their own, never with the 1 of a fatal
// report (both runtimes default to 1).
extern "C" const char *__asan_default_options() { return "exitcode=86"; }
extern "C" const char *__ubsan_default_options() { return "exitcode=86:print_stacktrace=1"; }

int main(int argc, char **argv) {
    const std::vector<std::string> inputs = inputs_named(argc, argv);
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER... (no input found)\n", argv[0]);
        return 2;
    }
    int failed = 0;
    for (const std::string &path : inputs) {
        std::string bytes;
        std::string problem = read_whole(path, bytes) ? replay(bytes) : "cannot be read";
        if (problem.empty()) continue;
        ++failed;
        std::fprintf(stderr, "FAILED %s: %s\n", path.c_str(), problem.c_str());
    }
    std::printf("%zu inputs replayed, %d failed\n", inputs.size(), failed);
    return failed == 0 ? 0 : 1;
}
