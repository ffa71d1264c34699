# Turns the string tables (flat JSON objects from key to text) into a C++ source, so the
# library carries them and reads no file at run time. A value is a text, or a counted text: an
# object naming its counted parameter ("plural") and a text per plural category
#   {"plural": "count", "one": "{count} server", "other": "{count} servers"}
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

# A counted text's forms as an array of its own, and its entry pointing at them.
function(plural_entry file code index key json out_forms out_entry)
  string(JSON members LENGTH "${json}" "${key}")
  math(EXPR last "${members} - 1")
  set(counted "")
  set(forms "")
  set(fallback "")
  foreach(m RANGE ${last})
    string(JSON name MEMBER "${json}" "${key}" ${m})
    string(JSON type TYPE "${json}" "${key}" "${name}")
    if(NOT type STREQUAL "STRING")
      message(FATAL_ERROR "${file}: \"${key}\".\"${name}\" is no string")
    endif()
    string(JSON value GET "${json}" "${key}" "${name}")
    if(name STREQUAL "plural")
      set(counted "${value}")
    elseif(name MATCHES "^(one|few|many|other)$")
      cxx_literal("${value}" value_literal)
      string(APPEND forms "    {\"${name}\", ${value_literal}},\n")
      if(name STREQUAL "other" OR (name STREQUAL "many" AND fallback STREQUAL ""))
        set(fallback "${value_literal}")
      endif()
    else()
      message(FATAL_ERROR "${file}: \"${key}\" has \"${name}\", no plural category")
    endif()
  endforeach()
  if(counted STREQUAL "" OR fallback STREQUAL "")
    message(FATAL_ERROR "${file}: \"${key}\" needs \"plural\" and an \"other\" or \"many\" form")
  endif()
  cxx_literal("${key}" key_literal)
  set(${out_forms} "constexpr PluralForm k_${code}_${index}[] = {\n${forms}};\n" PARENT_SCOPE)
  set(${out_entry} "    {${key_literal}, ${fallback}, \"${counted}\", k_${code}_${index}},\n" PARENT_SCOPE)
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
  set(forms "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON key MEMBER "${json}" ${i})
    string(JSON type TYPE "${json}" "${key}")
    cxx_literal("${key}" key_literal)
    if(type STREQUAL "STRING")
      string(JSON text GET "${json}" "${key}")
      cxx_literal("${text}" text_literal)
      string(APPEND entries "    {${key_literal}, ${text_literal}},\n")
    elseif(type STREQUAL "OBJECT")
      plural_entry("${file}" "${code}" ${i} "${key}" "${json}" form_array entry)
      string(APPEND forms "${form_array}")
      string(APPEND entries "${entry}")
    else()
      message(FATAL_ERROR "${file}: the value of \"${key}\" is neither a text nor a counted text")
    endif()
  endforeach()
  string(APPEND body "${forms}constexpr StringEntry k_${code}[] = {\n${entries}};\n\n")
  string(APPEND list "      StringTable{\"${code}\", k_${code}},\n")
endforeach()

set(source "// Generated from lib/ui/l10n/strings by cmake/embed_strings.cmake; do not edit.
#include \"lib/ui/l10n/string_tables.h\"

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
