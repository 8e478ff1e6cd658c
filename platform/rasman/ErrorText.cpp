// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/ErrorText.h"

namespace rasman {

namespace {

// `text` views a string literal, which lives as long as the program, so a view handed out needs no
// owner and no copy.
struct Message {
    std::uint32_t code;
    std::string_view text;
};

// The rows ascend by code, but the lookup does not rely on it, so a new row works anywhere. With a
// code listed twice, the first row would win.
constexpr Message kMessages[] = {
    {600, "An operation is still pending."},
    {601, "The port handle is not valid."},
    {602, "The port is already open."},
    {603, "The buffer given is too small."},
    {604, "Wrong information was given."},
    {608, "The device does not exist."},
    {615, "The port was not found."},
    {619, "The port was disconnected."},
    {621, "The phonebook cannot be opened."},
    {623, "The phonebook entry cannot be found."},
    {624, "The phonebook cannot be written."},
    {625, "The phonebook is damaged: it holds information that cannot be read."},
    {628, "The connection was closed."},
    {629, "The remote computer ended the connection."},
    {630, "The port was disconnected because the hardware failed."},
    {631, "The user ended the connection."},
    {632, "The structure size is not valid."},
    {633, "The port is already in use or is not set up for dialling out."},
    {638, "The request took too long and was abandoned."},
    {645, "An internal error occurred during authentication."},
    {647, "The account is disabled."},
    {648, "The password has expired."},
    {649, "The account has no permission to dial in."},
    {650, "The remote access server is not answering."},
    {651, "The modem reported an error."},
    {652, "The modem gave a reply that was not understood."},
    {668, "The connection was dropped."},
    {676, "The line is busy."},
    {677, "A person answered instead of a modem."},
    {678, "There was no answer."},
    {679, "No carrier was detected."},
    {680, "There is no dial tone."},
    {691, "The user name or password was not accepted by the remote server."},
    {692, "The port or the device attached to it has a fault."},
    {703, "The connection needs an interactive logon that cannot be given."},
    {704, "The callback number is not valid."},
    {710, "Data was lost on the serial line (overrun)."},
    {711, "The connection manager cannot be started."},
    {718, "The remote computer did not answer the PPP negotiation in time."},
    {719, "The remote computer ended the PPP negotiation."},
    {720, "No PPP network protocols are set up for this entry."},
    {721, "The remote computer does not answer in PPP."},
    {723, "The phone number, with its prefix and suffix, is too long."},
    {730, "The network protocols of the connection are not yet configured."},
    {731, "This network protocol is not configured for the connection."},
    {732, "The PPP negotiation does not converge."},
    {733, "The remote computer rejected a PPP control protocol."},
    {734, "The PPP link control protocol ended."},
    {735, "The remote computer rejected the requested address."},
    {736, "The remote computer ended the PPP network control protocol."},
    {737, "A loopback was detected on the line."},
    {738, "The remote server assigned no address."},
    {753, "The connection could not be hung up."},
    {756, "This connection is already being dialled."},
};

}  // namespace

std::string_view rasErrorText(std::uint32_t code) {
    for (const Message& m : kMessages) {
        // Only an exact match counts: 605 lies between the rows 604 and 608, matches neither and
        // runs through to the end.
        if (m.code == code) return m.text;
    }
    // This view has a null data() and size 0, so a caller must go by its size and not take data()
    // for a C string.
    return {};
}

}  // namespace rasman
