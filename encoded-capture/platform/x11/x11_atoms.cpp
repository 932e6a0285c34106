/*
 * Pairs each atom name with the field it fills, so that one loop can send the requests and a
 * second can store the replies by the same index.
 */
#include "platform/x11/x11_atoms.hpp"

#include <array>
#include <cstring>
#include <utility>

#include "platform/x11/xcb_owners.hpp"

namespace tovek::x11 {

Atoms internAtoms(xcb_connection_t* connection) {
  Atoms atoms;
  const std::array<std::pair<const char*, xcb_atom_t*>, 4> wanted{{
      {"WM_STATE", &atoms.wmState},
      {"_NET_WM_PID", &atoms.netWmPid},
      {"_NET_WM_NAME", &atoms.netWmName},
      {"UTF8_STRING", &atoms.utf8String},
  }};
  std::array<xcb_intern_atom_cookie_t, wanted.size()> cookies{};
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const char* name = wanted[i].first;
    // The 0 asks the server to create a name it does not know yet.
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  }
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // Waiting for replies inside the first loop would cost a round trip per name.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
    if (reply) *wanted[i].second = reply->atom;
  }
  return atoms;
}

}  // namespace tovek::x11
