# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack once the files lie in its staging folder: removes the .comment section (the
# compiler's version, from every object linked) from each program, which a stripped Debian
# program does not carry.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_TELVANE_OBJCOPY}" --remove-section=.comment "${file}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objcopy could not remove .comment from ${file}")
  endif()
endforeach()
