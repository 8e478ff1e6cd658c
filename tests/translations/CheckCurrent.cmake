# SPDX-License-Identifier: GPL-3.0-or-later
# Runs lupdate, as the update_translations target does, on a copy of each .ts file and fails
# when the copy changed (a text was added, changed or dropped in the sources since) or holds a
# text without its translation.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(failures "")
foreach(language de en)
  set(name telvane_${language}.ts)
  file(COPY ${SOURCE_DIR}/translations/${name} DESTINATION ${WORK_DIR})
  set(extra "")
  if(language STREQUAL "en")
    set(extra -pluralonly)
  endif()
  execute_process(
    COMMAND ${LUPDATE} ${OPTIONS} ${extra} ${SOURCES} -ts ${WORK_DIR}/${name}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${name}: ${errors}")
  endif()
  file(READ ${SOURCE_DIR}/translations/${name} kept)
  file(READ ${WORK_DIR}/${name} updated)
  if(NOT kept STREQUAL updated)
    string(APPEND failures
           "translations/${name} is not current with the sources: run "
           "'cmake --build build --target update_translations' and translate what is new.\n")
  endif()
  string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation type=\"unfinished\""
         unfinished "${updated}")
  foreach(entry IN LISTS unfinished)
    string(REGEX REPLACE "[ \n]*<translation.*" "" entry "${entry}")
    string(APPEND failures "translations/${name}: no translation of ${entry}\n")
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
