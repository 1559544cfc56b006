# Fails when the Brazilian Portuguese file lacks a text of the sources or holds an unfinished one:
# lupdate merges the sources into a copy (new texts come in unfinished), lrelease counts.
# Arguments: LUPDATE, LRELEASE, TS_FILE, SOURCE_DIR, WORK_DIR.
if(NOT WORK_DIR)
  set(WORK_DIR ${CMAKE_CURRENT_BINARY_DIR})
endif()
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(name ${TS_FILE} NAME)
set(copy ${WORK_DIR}/${name})
configure_file(${TS_FILE} ${copy} COPYONLY)

execute_process(COMMAND ${LUPDATE} -silent -locations none -extensions cpp,hpp ${SOURCE_DIR} -ts ${copy}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed: ${out}${err}")
endif()
execute_process(COMMAND ${LRELEASE} ${copy} -qm ${WORK_DIR}/check.qm
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lrelease failed: ${out}${err}")
endif()
message(STATUS "${out}")

string(REGEX MATCH "Generated ([0-9]+) translation\\(s\\) \\(([0-9]+) finished and ([0-9]+) unfinished\\)" _ "${out}")
set(generated ${CMAKE_MATCH_1})
set(unfinished ${CMAKE_MATCH_3})
if(generated STREQUAL "")
  message(FATAL_ERROR "lrelease gave no count: ${out}")
endif()
set(untranslated 0)
if(out MATCHES "Ignored ([0-9]+) untranslated source text")
  set(untranslated ${CMAKE_MATCH_1})
endif()

# Name what is missing, so the fix is plain.
file(READ ${copy} merged)
string(REGEX MATCHALL "<source>[^<]*</source>[ \n\r\t]*<translation type=\"unfinished\"" open "${merged}")
set(list "")
foreach(entry IN LISTS open)
  string(REGEX REPLACE "<source>([^<]*)</source>.*" "\\1" text "${entry}")
  string(APPEND list "\n  ${text}")
endforeach()
string(REGEX MATCHALL "type=\"vanished\"|type=\"obsolete\"" stale "${merged}")
list(LENGTH stale staleCount)
if(staleCount GREATER 0)
  message(WARNING "${name}: ${staleCount} entries no longer used by the sources")
endif()

if(unfinished GREATER 0 OR untranslated GREATER 0)
  message(FATAL_ERROR "${name}: ${unfinished} unfinished and ${untranslated} untranslated texts:${list}")
endif()
message(STATUS "${name}: all ${generated} texts translated")
