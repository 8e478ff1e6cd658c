// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's keyring (GNOME Keyring, KWallet: a Secret Service on the session bus), reached
// through libsecret, where the credential store keeps its passwords (and a mobile-broadband
// entry's SIM PIN) when one answers. An item is found by three attributes: the credential
// store it belongs to (so that two system roots never share a password), the phonebook entry
// and the user; a SIM PIN by the store and the entry, under a schema of its own. Every call is bounded: a session
// bus that is missing, refuses or does not answer within seconds counts as no keyring, and a
// RAS call then goes on with the 0600 store. Nothing here logs, and a password read is wiped
// as libsecret hands it over.
#pragma once

#include <string>

namespace rasapi::keyring {

struct ItemKey {
    std::string store;  // the credential store's folder
    std::string entry;
    std::string user;
    // The entry's SIM PIN rather than a user's password: an item of a schema of its own,
    // found by the store and the entry alone (`user` is not used).
    bool simPin = false;
};

// True when a Secret Service answers now. A session bus is used only when
// DBUS_SESSION_BUS_ADDRESS names one or $XDG_RUNTIME_DIR/bus is a socket: none is ever
// started for the call. After a failure the keyring counts as missing for a few seconds, so
// that one dial does not wait for it again and again.
bool available();

// Keeps `password` under `key`, replacing an item of the same key; false when it was not kept.
bool store(const ItemKey& key, const std::string& password);
// The password kept under `key` into `password`; false when there is none or no keyring.
bool lookup(const ItemKey& key, std::string& password);
// How many lookups so far found no keyring that answered (none on the bus, the bus or the
// service silent, a call that ran out of time), as opposed to finding no such item. A
// program that must not go on without a kept password compares it before and after a read.
unsigned long unansweredLookups();
// Removes the item of `key`; true when none is left (also when there was none).
bool remove(const ItemKey& key);

}  // namespace rasapi::keyring
