// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/PortList.h"

#include <libudev.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace modem {

namespace {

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
            // Comparing lengths first avoids a conversion that could overflow: for ttyS2 and
            // ttyS10 the runs are "2" and "10", and 1 digit against 2 puts ttyS2 first.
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
    // Here one name is used up. The shorter rest sorts first, and equal names give false, as
    // std::sort requires.
    return a.size() - i < b.size() - j;
}

// A udev name as a person reads it: underscores are blanks, runs of blanks one, bounded.
std::string readable(std::string s) {
    std::replace(s.begin(), s.end(), '_', ' ');
    std::string out;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out.substr(0, 96);
}

// The modem's name: vendor and model (the hardware database's names first), else the serial
// name udev made of them; "" when udev has none.
std::string modemName(const TtyDevice& t) {
    const std::string vendor =
        readable(t.vendorFromDatabase.empty() ? t.vendor : t.vendorFromDatabase);
    const std::string model = readable(t.modelFromDatabase.empty() ? t.model : t.modelFromDatabase);
    if (!model.empty()) {
        // Many models repeat their vendor ("Conexant USB Modem" of "Conexant").
        if (vendor.empty() || model.rfind(vendor, 0) == 0) return model;
        return vendor + " " + model;
    }
    if (!vendor.empty()) return vendor;
    return readable(t.serial);
}

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

std::function<std::vector<TtyDevice>()>& source() {
    static std::function<std::vector<TtyDevice>()> s;
    return s;
}

}  // namespace

TtyDevice serialPortAt(std::string devnode, std::string name) {
    TtyDevice t;
    t.devnode = std::move(devnode);
    t.hasDevice = true;
    t.modelFromDatabase = std::move(name);
    return t;
}

std::vector<TtyDevice> udevTtys() {
    std::vector<TtyDevice> out;
    const std::unique_ptr<udev, decltype(&udev_unref)> u(udev_new(), udev_unref);
    if (!u) return out;
    const std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)> e(
        udev_enumerate_new(u.get()), udev_enumerate_unref);
    if (!e || udev_enumerate_add_match_subsystem(e.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(e.get()) < 0)
        return out;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
        if (out.size() >= 1024) break;
        const std::unique_ptr<udev_device, decltype(&udev_device_unref)> d(
            udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)),
            udev_device_unref);
        if (!d) continue;
        TtyDevice t;
        t.devnode = text(udev_device_get_devnode(d.get()));
        if (t.devnode.empty()) continue;
        t.hasDevice = udev_device_get_parent(d.get()) != nullptr;
        t.serialType = text(udev_device_get_sysattr_value(d.get(), "type"));
        t.vendor = text(udev_device_get_property_value(d.get(), "ID_VENDOR"));
        t.model = text(udev_device_get_property_value(d.get(), "ID_MODEL"));
        t.serial = text(udev_device_get_property_value(d.get(), "ID_SERIAL"));
        t.vendorFromDatabase =
            text(udev_device_get_property_value(d.get(), "ID_VENDOR_FROM_DATABASE"));
        t.modelFromDatabase =
            text(udev_device_get_property_value(d.get(), "ID_MODEL_FROM_DATABASE"));
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<PortChoice> portChoices(const std::vector<TtyDevice>& ttys) {
    std::vector<const TtyDevice*> ports;
    for (const TtyDevice& t : ttys) {
        if (!t.hasDevice || t.devnode.rfind("/dev/", 0) != 0) continue;
        // The 8250 driver lists placeholder ports with no UART behind them as type 0.
        if (t.serialType == "0") continue;
        ports.push_back(&t);
    }
    std::sort(ports.begin(), ports.end(), [](const TtyDevice* a, const TtyDevice* b) {
        return naturalLess(a->devnode, b->devnode);
    });
    std::vector<PortChoice> out;
    for (const TtyDevice* t : ports) {
        if (!out.empty() && out.back().device == t->devnode) continue;
        const std::string name = modemName(*t);
        out.push_back({t->devnode, name.empty() ? t->devnode : name + " (" + t->devnode + ")", name});
    }
    out.push_back({kSimulatedModemDevice, kSimulatedModemLabel, {}});
    return out;
}

std::vector<PortChoice> listPorts() { return portChoices(source() ? source()() : udevTtys()); }

void setTtySource(std::function<std::vector<TtyDevice>()> s) { source() = std::move(s); }

std::string defaultDevice(const std::vector<PortChoice>& choices) {
    for (const PortChoice& c : choices) {
        if (!isSimulatedModem(c.device)) return c.device;
    }
    return kSimulatedModemDevice;
}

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

bool isSerialLine(const std::string& device) {
    std::string why;
    return deviceKind(device, why) == DeviceKind::Line;
}

}  // namespace modem
