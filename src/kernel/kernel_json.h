// kernel/kernel_json.h: the Jupyter kernel description of zu-kernel (its kernel.json) and its
// installation for the current user. Needs no Jupyter library: zu installs it too.
#pragma once
#include <string>

namespace zu::kernel {

// The kernel.json text that starts the program at kernel_path.
std::string kernel_json(const std::string& kernel_path);

// Writes kernel.json for zu-kernel (found beside the running program) into the user's
// Jupyter data directory ($JUPYTER_DATA_DIR, else $XDG_DATA_HOME/jupyter, else
// ~/.local/share/jupyter) under kernels/zu. Returns the directory written, or an empty
// text after writing the reason to *problem.
std::string install_user_kernel(std::string* problem);

}  // namespace zu::kernel
