# Script mode: writes OUTPUT, the viewer script TEMPLATE with the text tables of STRINGS (the archive's
# JSON file of interface texts) put between its "/* texts:begin */" and "/* texts:end */" markers, so the
# script's built-in texts can never drift from the ones the archive writer uses.
file(READ "${TEMPLATE}" script)
file(READ "${STRINGS}" tables)

set(begin "/* texts:begin */")
set(end "/* texts:end */")
string(FIND "${script}" "${begin}" from)
string(FIND "${script}" "${end}" to)
string(FIND "${script}" "${begin}" lastFrom REVERSE)
if(from EQUAL -1 OR to EQUAL -1 OR NOT from EQUAL lastFrom OR to LESS from)
  message(FATAL_ERROR "${TEMPLATE}: needs exactly one \"${begin} ... ${end}\" region")
endif()

# A defect of the texts file fails the build here rather than as a broken page in a user's browser.
string(JSON kind ERROR_VARIABLE problem TYPE "${tables}")
if(problem OR NOT kind STREQUAL "OBJECT")
  message(FATAL_ERROR "${STRINGS}: not a JSON object (${problem})")
endif()
foreach(language IN ITEMS en pt-BR)
  string(JSON kind ERROR_VARIABLE problem TYPE "${tables}" "${language}")
  if(problem OR NOT kind STREQUAL "OBJECT")
    message(FATAL_ERROR "${STRINGS}: no \"${language}\" table")
  endif()
endforeach()

# The tables sit one nesting level deep in the script; indent them to match.
string(STRIP "${tables}" tables)
string(REPLACE "\n" "\n  " tables "${tables}")
string(LENGTH "${begin}" beginLength)
math(EXPR head "${from} + ${beginLength}")
string(SUBSTRING "${script}" 0 ${head} before)
string(SUBSTRING "${script}" ${to} -1 after)
file(WRITE "${OUTPUT}.tmp" "${before} ${tables} ${after}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
