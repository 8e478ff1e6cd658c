// SPDX-License-Identifier: GPL-3.0-or-later
// What the entry dialogs' tests read: a widget of a dialog by its object name, and one
// entry's section of the phonebook as the file has it.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <string>

namespace rasdlgtest {

template <class T>
T* field(QDialog& d, const char* name) {
    T* w = d.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// From its [name] line to the next section, "" when it has none.
inline std::string sectionOf(const std::string& pbk, const std::string& entry) {
    const auto at = pbk.find("[" + entry + "]");
    if (at == std::string::npos) return {};
    const auto next = pbk.find("\n[", at + 1);
    return pbk.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
}

}  // namespace rasdlgtest
