#include "platform/win32/Programs.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <sstream>

namespace win32 {

namespace {
bool isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }
}  // namespace

std::string executableFolder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string findExecutable(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return isExecutable(name) ? name : std::string();
    const std::string beside = executableFolder() + "/" + name;
    if (isExecutable(beside)) return beside;
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (isExecutable(candidate)) return candidate;
    }
    return {};
}

}  // namespace win32
