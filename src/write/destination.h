// Where a writer's output goes when it is not the file named by base name plus extension: an
// exact path (written under a temporary name and renamed into place), an open descriptor, a
// growing memory buffer, or a folder for the per-row files. The msakit_write_ calls set one for
// the writer they run; OutputFile consults it when it opens, so no writer's signature changes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace msakit {

struct OutputDestination {
    enum class Kind { exact_path, descriptor, memory, folder };

    Kind kind = Kind::exact_path;
    // What messages call the output: the path, the descriptor's or the buffer's name, the folder.
    const char *name = "";
    int fd = -1;                 // descriptor: the caller's; folder: the open folder
    bool keep_existing = false;  // exact path: refuse to replace an existing file

    // memory: the bytes written so far, from malloc, handed to the caller by take_memory().
    char *data = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    OutputDestination() = default;
    ~OutputDestination();
    OutputDestination(const OutputDestination &) = delete;
    OutputDestination &operator=(const OutputDestination &) = delete;

    // Makes room for count more bytes behind size, growing the buffer by doubling; false (the
    // buffer as it was) when memory runs out. A writer's OutputFile fills that room in place,
    // so the bytes are written into the caller's buffer once.
    bool reserve(size_t count);
    // reserve(count) for the bytes a writer is about to write, whose fresh pages are then handed
    // out on several threads at once when they are many: filled on the writer's thread alone,
    // a gigabyte buffer costs a fault per page, most of the write.
    bool reserve_expected(size_t count);
    // Appends bytes to the memory buffer; false (nothing appended) when memory runs out.
    bool append(const char *bytes, size_t count);
    // The buffer, NUL-terminated behind its size bytes, now the caller's (MyFree); null when
    // memory runs out for the NUL. A large room left unwritten behind it is given back first.
    char *take_memory(size_t *taken_size);
};

// Makes `destination` the one every OutputFile of this thread opens until the scope ends.
class DestinationScope {
public:
    explicit DestinationScope(OutputDestination &destination);
    ~DestinationScope();
    DestinationScope(const DestinationScope &) = delete;
    DestinationScope &operator=(const DestinationScope &) = delete;

private:
    OutputDestination *outer_;
};

// The destination of the file a writer is opening, null when it writes base name plus
// extension. An exact path, a descriptor or a buffer takes one file: the next file opened on
// this thread in the same scope goes to its base name again.
OutputDestination *claim_destination();
// The destination the next file opened on this thread would go to, leaving it in place.
OutputDestination *current_destination();

// A file being written in place of `path`: created in path's folder under a fresh name that
// nothing else uses (O_EXCL), with the mode open(O_CREAT, 0666) gives there (the umask and a
// folder's default ACL apply); an existing regular file's permission bits are carried over.
// A path that stands for a stream (a device, FIFO or socket, a link to one, /dev/stdout and
// other links into /proc) is opened and written directly, as a shell redirection does; a
// folder, or a link to one, is refused with EISDIR. The descriptor, or -1 with
// errno set; *temporary receives the temporary name ("" when path is written directly).
int open_replacement(const char *path, std::string *temporary);

// Puts the complete temporary file in place of path: a rename, which replaces a symbolic link
// at path instead of following it. With keep_existing, an existing path is left as it is and
// the result is EEXIST (renameat2 RENAME_NOREPLACE, or link and unlink where the file system
// lacks it). 0, or -1 with errno set; the temporary file is still there after a failure.
int put_in_place(const std::string &temporary, const char *path, bool keep_existing);

// write(2) on a descriptor of the caller's with SIGPIPE held back on this thread: a pipe whose
// reader has gone gives EPIPE, reported like any failed write, instead of ending the host.
ssize_t write_without_sigpipe(int fd, const char *data, size_t count);

}  // namespace msakit
