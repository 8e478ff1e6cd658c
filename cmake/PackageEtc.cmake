# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack once the install rules have laid the package out below /usr: what they put in
# the sysconfdir (usr/etc for a relative one) belongs in /etc, where pppd reads its options.
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/etc")
if(EXISTS "${staged}")
  file(MAKE_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/etc")
  file(COPY "${staged}/" DESTINATION "${CPACK_TEMPORARY_DIRECTORY}/etc")
  file(REMOVE_RECURSE "${staged}")
endif()
