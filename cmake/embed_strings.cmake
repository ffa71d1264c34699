# Turns the string tables (flat JSON objects from key to text) into a C++ source, so the
# library carries them and reads no file at run time. Every value must be a string.
#   cmake -DOUTPUT=<file.cpp> -DTABLES=<code>=<file.json>|... -P embed_strings.cmake
# The first table is English, the fallback of the others.

function(cxx_literal value out)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" TABLES "${TABLES}")
set(body "")
set(list "")
foreach(table IN LISTS TABLES)
  string(FIND "${table}" "=" cut)
  string(SUBSTRING "${table}" 0 ${cut} code)
  math(EXPR from "${cut} + 1")
  string(SUBSTRING "${table}" ${from} -1 file)
  file(READ "${file}" json)
  string(JSON kind ERROR_VARIABLE failure TYPE "${json}")
  if(failure OR NOT kind STREQUAL "OBJECT")
    message(FATAL_ERROR "${file}: not a JSON object ${failure}")
  endif()
  string(JSON count LENGTH "${json}")
  if(count EQUAL 0)
    message(FATAL_ERROR "${file}: the table is empty")
  endif()
  set(entries "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON key MEMBER "${json}" ${i})
      string(JSON type TYPE "${json}" "${key}")
      if(NOT type STREQUAL "STRING")
        message(FATAL_ERROR "${file}: the value of \"${key}\" is no string")
      endif()
      string(JSON text GET "${json}" "${key}")
      cxx_literal("${key}" key_literal)
      cxx_literal("${text}" text_literal)
      string(APPEND entries "    {${key_literal}, ${text_literal}},\n")
    endforeach()
  endif()
  string(APPEND body "constexpr StringEntry k_${code}[] = {\n${entries}};\n\n")
  string(APPEND list "      StringTable{\"${code}\", k_${code}},\n")
endforeach()

set(source "// Generated from lib/l10n/strings by cmake/embed_strings.cmake; do not edit.
#include \"lib/l10n/string_tables.h\"

namespace app::l10n {
namespace {

${body}}  // namespace

std::span<const StringTable> builtInStringTables() {
  static const StringTable tables[] = {
${list}  };
  return tables;
}

}  // namespace app::l10n
")
# Written only when it changes, so an unchanged table rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
