// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TempSystemRoot.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace testing_support {

// Gives tests throwaway folders with unique names under the system's temporary directory, some
// with environment variables pointed at them. Each folder is deleted with the object that owns it.
// A system root stops its service before that, because the pid it needs is read from a file inside
// the tree.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

namespace {
std::string makeTemp(const char* stem) {
    std::string tmpl = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    // mkdtemp replaces the X's inside tmpl itself, so tmpl then holds the path of the created
    // folder.
    char* made = ::mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// Removes a temporary folder; read-only files and folders a test made must not stop it.
void removeTree(const std::string& path) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // Done before the increment descends into the entry, so that a folder left with mode 000
        // can still be listed.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}
}  // namespace

TempSystemRoot::TempSystemRoot()
    : path_(makeTemp("telvane-root")),
      variable_("TELVANE_SYSTEM_ROOT", path_),
      endWith_("TELVANE_RASMAN_END_WITH", std::to_string(::getpid())) {}

pid_t TempSystemRoot::servicePid() const {
    return static_cast<pid_t>(std::atoi(read("run/rasman.pid").c_str()));
}

void TempSystemRoot::stopService() const {
    const pid_t pid = servicePid();
    // A missing pid file reads as "" and gives 0, which kill() would take as the caller's whole
    // process group.
    if (pid <= 0 || killAndWait(pid, SIGTERM, 2000)) return;
    killAndWait(pid, SIGKILL, 2000);
}

TempSystemRoot::~TempSystemRoot() {
    stopService();
    removeTree(path_);
}

void TempSystemRoot::write(const std::string& relative, const std::string& content) const {
    writeFile(file(relative), content);
}

std::string TempSystemRoot::read(const std::string& relative) const {
    return readFile(file(relative));
}

bool TempSystemRoot::exists(const std::string& relative) const {
    return fs::exists(file(relative));
}

TempDir::TempDir() : path_(makeTemp("telvane-tmp")) {}

// dir_ is declared before both variables, so its folder exists when they take its path.
PrivateHome::PrivateHome()
    : home_("HOME", dir_.path()), config_("XDG_CONFIG_HOME", dir_.path() + "/config") {}

TempDir::~TempDir() { removeTree(path_); }

}  // namespace testing_support
