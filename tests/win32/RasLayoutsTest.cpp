// SPDX-License-Identifier: GPL-3.0-or-later
// The one set of RAS structure layouts: every structure's fields follow each other without a
// gap or an overlap and its size is their end rounded up to a DWORD, and every text field is
// one byte wider than the longest text the RAS interface allows in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/RasLayouts.h"

namespace {

using win32::Field;

// One common shape for layouts of different types, so that a single loop can check them all. The
// order of `fields` matters: each offset is compared with the end of the field listed before it.
struct Structure {
    std::string name;
    DWORD size;
    std::vector<Field> fields;  // in the order of the structure
};

const std::vector<Structure>& structures() {
    using namespace win32;
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. A structure added here is covered by the tiling test without further code.
    static const std::vector<Structure> all = [] {
        std::vector<Structure> s;
        // The NT and 95 forms are two objects of one layout type, so the same field list serves
        // both. The size in the name tells them apart in a failure's trace.
        for (const auto* l : {&kRasEntryNameNT, &kRasEntryName95}) {
            s.push_back(
                {"RASENTRYNAME " + std::to_string(l->size), l->size, {l->dwSize, l->szEntryName}});
        }
        for (const auto* l : {&kRasConnNT, &kRasConn95}) {
            s.push_back(
                {"RASCONN " + std::to_string(l->size),
                 l->size,
                 {l->dwSize, l->hrasconn, l->szEntryName, l->szDeviceType, l->szDeviceName}});
        }
        for (const auto* l : {&kRasConnStatusNT, &kRasConnStatus95}) {
            s.push_back(
                {"RASCONNSTATUS " + std::to_string(l->size),
                 l->size,
                 {l->dwSize, l->rasconnstate, l->dwError, l->szDeviceType, l->szDeviceName}});
        }
        for (const auto* l : {&kRasDialParamsNT, &kRasDialParams95}) {
            s.push_back({"RASDIALPARAMS " + std::to_string(l->size),
                         l->size,
                         {l->dwSize, l->szEntryName, l->szPhoneNumber, l->szCallbackNumber,
                          l->szUserName, l->szPassword, l->szDomain}});
        }
        // From here on each layout has a single form, whose size and fields are members of the
        // type itself, so there is no loop over objects.
        s.push_back({"RASAMB",
                     RasAmbLayout::size,
                     {RasAmbLayout::dwSize, RasAmbLayout::dwError, RasAmbLayout::szNetBiosError,
                      RasAmbLayout::bLana}});
        s.push_back({"RASPPPNBF",
                     RasPppNbfLayout::size,
                     {RasPppNbfLayout::dwSize, RasPppNbfLayout::dwError,
                      RasPppNbfLayout::dwNetBiosError, RasPppNbfLayout::szNetBiosError,
                      RasPppNbfLayout::szWorkstationName, RasPppNbfLayout::bLana}});
        s.push_back(
            {"RASPPPIPX",
             RasPppIpxLayout::size,
             {RasPppIpxLayout::dwSize, RasPppIpxLayout::dwError, RasPppIpxLayout::szIpxAddress}});
        s.push_back({"RASPPPIP",
                     RasPppIpLayout::size,
                     {RasPppIpLayout::dwSize, RasPppIpLayout::dwError, RasPppIpLayout::szIpAddress,
                      RasPppIpLayout::szServerIpAddress}});
        using D = RasConnDetailsLayout;
        // The list has to be complete. A field left out in the middle shows up as a gap before the
        // next one; one left out at the end makes the computed end too small, which the rounding
        // can hide if the field is shorter than a DWORD.
        s.push_back(
            {"RASCONNDETAILS",
             D::size,
             {D::dwSize, D::dwFlags, D::dwConnectSpeed, D::dwConnectDuration, D::ftConnected,
              D::qwBytesXmited, D::qwBytesRcved, D::szPhoneNumber, D::szIpAddress,
              D::szServerIpAddress, D::szDnsAddress, D::szDnsAddress2, D::szFailureDetail,
              D::szOperator, D::dwSignalQuality, D::dwAccessTech, D::dwPinAttempts, D::dwNeeds}});
        using M = RasEntryMobileLayout;
        s.push_back({"RASENTRYMOBILE", M::size, {M::dwSize, M::dwFlags, M::szApn}});
        using C = RasCallLayout;
        s.push_back({"RASCALL",
                     C::size,
                     {C::dwSize, C::dwError, C::ftStarted, C::dwDuration, C::szEntryName,
                      C::szPhoneNumber, C::szDeviceName, C::szFailureDetail, C::szTranscriptId}});
        return s;
    }();
    return all;
}

TEST(RasLayouts, FieldsTileEachStructureAndTheSizeIsTheirEndInDwords) {
    for (const Structure& s : structures()) {
        SCOPED_TRACE(s.name);
        // Has to stop the test here, because front() and back() on an empty list are undefined.
        ASSERT_FALSE(s.fields.empty());
        EXPECT_EQ(s.fields.front().offset, 0u);
        EXPECT_EQ(s.fields.front().width, 4u) << "dwSize";
        // Equality catches both faults: a larger offset is a gap, a smaller one an overlap. No
        // alignment padding is allowed between fields, so a number that follows a text of odd
        // width starts at an odd offset.
        for (std::size_t i = 1; i < s.fields.size(); ++i) {
            EXPECT_EQ(s.fields[i].offset, s.fields[i - 1].offset + s.fields[i - 1].width)
                << "field " << i;
        }
        const std::size_t end = s.fields.back().offset + s.fields.back().width;
        // Integer division rounds up to the next multiple of four. The NT entry name structure has
        // 4 bytes of dwSize and 21 of text, so it ends at 25 and (25 + 3) / 4 * 4 gives 28; an end
        // of 24 would stay 24.
        EXPECT_EQ(s.size, (end + 3) / 4 * 4);
    }
}

struct TextField {
    const char* name;
    Field field;
    // Counted without the NUL, which the test adds.
    std::size_t longest;  // characters the interface allows (RAS_MaxEntryName, UNLEN, ...)
};

TEST(RasLayouts, TextFieldsHoldTheLongestTextAndItsNul) {
    using namespace win32;
    // The limits are written out as numbers instead of being taken from the layouts, so a width
    // changed there by mistake cannot change the expectation along with it.
    const TextField fields[] = {
        {"NT entry name", kRasEntryNameNT.szEntryName, 20},
        {"95 entry name", kRasEntryName95.szEntryName, 256},
        {"NT connection entry name", kRasConnNT.szEntryName, 20},
        {"95 connection entry name", kRasConn95.szEntryName, 256},
        {"95 connection device type", kRasConn95.szDeviceType, 16},
        {"95 connection device name", kRasConn95.szDeviceName, 128},
        {"NT status device type", kRasConnStatusNT.szDeviceType, 16},
        {"NT status device name", kRasConnStatusNT.szDeviceName, 32},
        {"95 status device name", kRasConnStatus95.szDeviceName, 128},
        {"NT dial entry name", kRasDialParamsNT.szEntryName, 20},
        {"NT phone number", kRasDialParamsNT.szPhoneNumber, 128},
        {"NT callback number", kRasDialParamsNT.szCallbackNumber, 48},
        {"95 dial entry name", kRasDialParams95.szEntryName, 256},
        {"95 callback number", kRasDialParams95.szCallbackNumber, 128},
        {"user name", kRasDialParams95.szUserName, 256},
        {"password", kRasDialParams95.szPassword, 256},
        {"domain", kRasDialParams95.szDomain, 15},
        {"NetBIOS error", RasPppNbfLayout::szNetBiosError, 16},
        {"workstation name", RasPppNbfLayout::szWorkstationName, 16},
        {"IPX address", RasPppIpxLayout::szIpxAddress, 21},
        {"IP address", RasPppIpLayout::szIpAddress, 15},
        {"details phone number", RasConnDetailsLayout::szPhoneNumber, 128},
        {"details DNS address", RasConnDetailsLayout::szDnsAddress, 15},
        {"details operator", RasConnDetailsLayout::szOperator, 64},
        {"entry access point name", RasEntryMobileLayout::szApn, 100},
        {"call entry name", RasCallLayout::szEntryName, 256},
        {"call phone number", RasCallLayout::szPhoneNumber, 128},
        {"call device name", RasCallLayout::szDeviceName, 128},
    };
    for (const TextField& t : fields) {
        // Exactly one byte more, not at least one: a 20-character entry name needs a width of 21.
        // A wider field would also move every field after it and could change the structure's
        // size.
        EXPECT_EQ(t.field.width, t.longest + 1) << t.name;
    }
    // The NT forms share the user name, password and domain fields of the 95 form.
    EXPECT_EQ(kRasDialParamsNT.szUserName.width, kRasDialParams95.szUserName.width);
    // Only widths are compared, not offsets: the NT entry name and callback number ahead of these
    // fields are narrower, 21 and 49 bytes against 257 and 129.
    EXPECT_EQ(kRasDialParamsNT.szPassword.width, kRasDialParams95.szPassword.width);
    EXPECT_EQ(kRasDialParamsNT.szDomain.width, kRasDialParams95.szDomain.width);
}

TEST(RasLayouts, TextHelpersStayInsideTheirFieldAndAFieldOfWidthZeroTakesNothing) {
    // A filler other than zero, so that a stray NUL written outside a field shows up as well as a
    // stray character.
    std::vector<unsigned char> block(16, 0xEE);
    // The field covers bytes 4 to 8. Of the eight characters four fit, and the fifth byte takes
    // the NUL.
    win32::writeFieldText(block.data(), Field{4, 5}, "abcdefgh");
    EXPECT_EQ(win32::readFieldText(block.data(), Field{4, 5}), "abcd");
    // Bytes 3 and 9 are the direct neighbours of the field, so a write that is off by one at
    // either end is caught.
    EXPECT_EQ(block[3], 0xEE);
    EXPECT_EQ(block[9], 0xEE);
    // A width of zero leaves no room even for the NUL, so byte 10 must keep its filler. The last
    // check relies on that too, as it reads bytes 10 to 12 and expects all three unchanged.
    win32::writeFieldText(block.data(), Field{10, 0}, "x");
    EXPECT_EQ(block[10], 0xEE);
    EXPECT_EQ(win32::readFieldText(block.data(), Field{10, 0}), "");
    // A field without a NUL reads whole.
    EXPECT_EQ(win32::readFieldText(block.data(), Field{10, 3}), "\xEE\xEE\xEE");
}

}  // namespace
