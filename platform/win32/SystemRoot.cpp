#include "platform/win32/SystemRoot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace win32 {

namespace {
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}
std::string homeDir() { return envOr("HOME", "/tmp"); }
}  // namespace

bool makeDirs(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) makeDirs(path.substr(0, slash), mode);
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string systemRoot() {
    std::string root = envOr("TELVANE_SYSTEM_ROOT", "");
    if (root.empty()) {
        root = envOr("XDG_DATA_HOME", homeDir() + "/.local/share") + "/telvane/system";
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    makeDirs(root, 0700);
    return root;
}

std::string systemPath(const std::string& relative) { return systemRoot() + "/" + relative; }

std::string runtimeDir() {
    std::string dir;
    if (const char* r = std::getenv("TELVANE_SYSTEM_ROOT"); r && *r) {
        dir = systemRoot() + "/run";
    } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
        dir = std::string(x) + "/telvane";
    } else {
        dir = "/tmp/telvane-" + std::to_string(::getuid());
    }
    makeDirs(dir, 0700);
    ::chmod(dir.c_str(), 0700);
    return dir;
}

}  // namespace win32
