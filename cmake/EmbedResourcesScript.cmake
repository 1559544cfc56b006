# Script mode: writes OUTPUT with one string_view constant per NAME=FILE pair of PAIRS.
# The bytes are written as hexadecimal escapes, so any content (quotes, non-ASCII) survives.
set(content "// Generated from resource files; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
foreach(pair IN LISTS PAIRS)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR bytes "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # Split into lines of 64 bytes so compilers and editors cope with large files.
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){64})" "\\1\"\n    \"" escaped "${escaped}")
  string(APPEND content "extern const std::string_view ${name};\nconst std::string_view ${name}(\n    \"${escaped}\", ${bytes});\n")
endforeach()
string(APPEND content "}\n")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
