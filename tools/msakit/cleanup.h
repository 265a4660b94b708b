// The files and folders a command makes for itself (temporary outputs, private folders) and
// their removal whenever the command ends: on return, through exit() (a library failure), or
// on SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ (a file size limit), after which the signal ends
// the process as usual.
#pragma once

#include <string>

namespace msakit_tool {

// Installs the signal handlers and the exit hook; called once, first thing in main.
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

// The folder for private files that are not outputs (a copy of standard input): $TMPDIR, or
// /tmp when it is unset or too long for the writers' 251-character base names.
std::string temporary_parent();

}  // namespace msakit_tool
