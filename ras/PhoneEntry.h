// SPDX-License-Identifier: GPL-3.0-or-later
// One entry of the default phonebook with its dial parameters. Getters never call RAS; a let
// of a dial parameter writes all five back at once. A caller that keeps an entry across a
// refresh keeps a working object that writes to the same phonebook entry, by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ras {

class Connection;

// Placeholders of the dial-parameter properties; callers compare with these exact texts.
inline constexpr const char* kNotAvailable = "Not Available";
inline constexpr const char* kPasswordNotAvailable = "Password Not Available";

class PhoneEntry {
public:
    // Write-protected: the let is accepted only during a refresh and reads the dial
    // parameters; their failure raises 0x80040000 + code, source "EntryName Set Failed".
    const std::string& EntryName() const { return EntryName_; }
    void setEntryName(const std::string& value);

    // Dials this entry by name alone through objConnections->AddConnection.
    std::shared_ptr<Connection> DialEntry(bool boolAsync);
    // Opens the system's edit dialog; neither this entry nor the collection is read again.
    void EditEntry();
    // Removes the entry from the phonebook with its dial parameters (RasDeleteEntryA); a
    // failure raises 0x80040000 + code, source "DeleteEntry Method Failed". The collection is
    // not read again.
    void DeleteEntry();

    const std::string& PhoneNumber() const { return PhoneNumber_; }
    void setPhoneNumber(const std::string& value);
    const std::string& CallbackNumber() const { return CallbackNumber_; }
    void setCallbackNumber(const std::string& value);
    const std::string& UserName() const { return UserName_; }
    void setUserName(const std::string& value);
    const std::string& Password() const { return Password_; }
    void setPassword(const std::string& value);
    const std::string& Domain() const { return Domain_; }
    void setDomain(const std::string& value);

    // Write-protected, as EntryName.
    std::int16_t Index() const { return Index_; }
    void setIndex(std::int16_t value);

private:
    std::int32_t ReadDialParams();
    std::int32_t WriteDialParams();
    void setPlaceholders();
    void writeOrRaise(const char* source);

    std::string EntryName_;
    std::string PhoneNumber_;
    std::string CallbackNumber_;
    std::string UserName_;
    std::string Password_;
    std::string Domain_;
    std::int16_t Index_ = 0;
    std::int32_t lngPasswordSaved = 0;
};

}  // namespace ras
