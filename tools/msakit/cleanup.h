// The files and folders a command makes for itself (an output before it is renamed into place,
// the folder explode's files are made in) and their removal whenever the command ends: on
// return, through exit() (a failure), or on SIGINT, SIGTERM, SIGHUP and SIGPIPE, after which
// the signal ends the process as usual. SIGXFSZ is ignored: past a file size limit (ulimit -f)
// the write fails with EFBIG and the command ends with the writer's report, exit status 1.
#pragma once

#include <string>

namespace msakit_tool {

// Installs the signal handlers and the exit hook, and ignores SIGXFSZ; called once, first
// thing in main.
void install_cleanup();

// Registers a file (or a folder, removed with the files directly inside it) for removal;
// returns its slot. `path` is made absolute, so a change of working folder does not matter.
int remember_temporary(const std::string &path, bool folder);

// The entry is not removed any more (a file renamed into place).
void forget_temporary(int slot);

// Removes the entry now and forgets it.
void remove_temporary(int slot);

// A new folder of mode 0700 in `parent`, named ".msakit-XXXXXX" with random letters, registered
// for removal.
std::string new_private_folder(const std::string &parent, int *slot);

}  // namespace msakit_tool
