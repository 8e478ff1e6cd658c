// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/PortList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace modem {

namespace {

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    if (line.size() > 256) line.resize(256);
    return line;
}

// The model udev recorded for a device: the hardware database's name, else the device's own.
std::string udevModel(const std::string& udevRoot, const std::string& majorMinor) {
    if (majorMinor.empty()) return {};
    std::ifstream in(udevRoot + "/c" + majorMinor);
    std::string line, fromDatabase, own;
    for (int i = 0; i < 1000 && std::getline(in, line); ++i) {
        if (line.rfind("E:ID_MODEL_FROM_DATABASE=", 0) == 0) fromDatabase = line.substr(25);
        if (line.rfind("E:ID_MODEL=", 0) == 0) own = line.substr(11);
    }
    if (!fromDatabase.empty()) return fromDatabase.substr(0, 128);
    std::replace(own.begin(), own.end(), '_', ' ');
    return own.substr(0, 128);
}

// ttyS2 before ttyS10: names compared with their numbers as numbers.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            const std::string na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

}  // namespace

bool isSimulatedModem(const std::string& device) {
    if (device.empty()) return true;
    std::string lower = device;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == kSimulatedModemDevice;
}

DeviceKind deviceKind(const std::string& device, std::string& why) {
    why.clear();
    if (isSimulatedModem(device)) return DeviceKind::Simulated;
    if (device.front() == '/') return DeviceKind::Line;
    if (device.find('/') != std::string::npos) {
        why = "Device=" + device +
              " is not a full path: a serial line is named from the root, as /" + device + ".";
    } else {
        why = "Device=" + device + " names no device: write the path of a serial line, such as " +
              "/dev/ttyS0, or " + kSimulatedModemDevice + " for the simulated modem.";
    }
    return DeviceKind::Invalid;
}

std::vector<PortChoice> listPorts(const std::string& sysfsRoot, const std::string& udevRoot) {
    std::vector<PortChoice> out = {{kSimulatedModemDevice, "Simulated modem"}};
    const std::string classDir = sysfsRoot + "/class/tty";
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(classDir.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) continue;
            struct stat st {};
            // Virtual terminals and ptys have no device behind them.
            if (::stat((classDir + "/" + name + "/device").c_str(), &st) != 0) continue;
            // The 8250 driver lists placeholder ports with no UART behind them as type 0.
            if (firstLine(classDir + "/" + name + "/type") == "0") continue;
            names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end(), naturalLess);
    for (const std::string& name : names) {
        const std::string device = "/dev/" + name;
        const std::string model = udevModel(udevRoot, firstLine(classDir + "/" + name + "/dev"));
        out.push_back({device, model.empty() ? device : model + " (" + device + ")"});
    }
    return out;
}

}  // namespace modem
