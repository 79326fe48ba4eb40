# Writes a C++ source holding the bytes of the locale files, so the program
# reads none of them at run time.
#   -DOUTPUT=<file.cpp> -DLOCALE_DIR=<dir> -DLOCALES=vi,en
# Each code names <dir>/<code>.json; the table keeps the order given.
string(REPLACE "," ";" codes "${LOCALES}")
set(body "")
set(entries "")
foreach(code IN LISTS codes)
  set(path "${LOCALE_DIR}/${code}.json")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "missing locale file ${path}")
  endif()
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Bytes as a list of hex literals, 16 to a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "const unsigned char locale_${code}[${size}] = {\n    ${bytes}};\n\n")
  string(APPEND entries
    "    {\"${code}\", {reinterpret_cast<const char*>(locale_${code}), sizeof locale_${code}}},\n")
endforeach()

set(text "// Generated from the locale files; do not edit.\n#include \"config/locales.hpp\"\n\n")
string(APPEND text "namespace sv::config {\nnamespace {\n\n${body}}  // namespace\n\n")
string(APPEND text "std::span<const LocaleSource> builtin_locale_sources() {\n")
string(APPEND text "  static const LocaleSource sources[] = {\n${entries}  };\n  return sources;\n}\n\n")
string(APPEND text "}  // namespace sv::config\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
