// kernel/kernel_json.cpp: kernel.json for zu-kernel and its installation for the user.
// The kernel takes interrupts as signals: the interpreter's break counter is raised by
// the interrupt signal, whichever thread of the kernel is running.
#include "kernel/kernel_json.h"
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace zu::kernel {

// A text as a JSON string (a path may hold quotes, backslashes or control bytes).
static std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string kernel_json(const std::string& kernel_path) {
    return "{\n"
           "  \"argv\": [" + json_string(kernel_path) + ", \"-f\", \"{connection_file}\"],\n"
           "  \"display_name\": \"Zu\",\n"
           "  \"language\": \"zu\",\n"
           "  \"interrupt_mode\": \"signal\"\n"
           "}\n";
}

// The user's Jupyter data directory, as Jupyter itself finds it.
static std::filesystem::path user_data_directory() {
    if (const char* d = std::getenv("JUPYTER_DATA_DIR"); d && *d) return d;
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d) return std::filesystem::path(d) / "jupyter";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "jupyter";
}

std::string install_user_kernel(std::string* problem) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        *problem = "cannot find the running program";
        return "";
    }
    std::filesystem::path kernel = self.parent_path() / "zu-kernel";
    if (access(kernel.c_str(), X_OK) != 0) {
        *problem = "no zu-kernel beside " + self.string() + " (build it with xeus installed)";
        return "";
    }
    std::filesystem::path directory = user_data_directory() / "kernels" / "zu";
    std::filesystem::create_directories(directory, error);
    std::filesystem::path scratch = directory / "kernel.json.new";
    {
        std::ofstream file(scratch, std::ios::binary | std::ios::trunc);
        file << kernel_json(kernel.string());
        file.close();
        if (!file) error = std::make_error_code(std::errc::io_error);
    }
    if (!error) std::filesystem::rename(scratch, directory / "kernel.json", error);
    if (error) {
        std::filesystem::remove(scratch, error);
        *problem = "cannot write " + (directory / "kernel.json").string();
        return "";
    }
    return directory.string();
}

}  // namespace zu::kernel
