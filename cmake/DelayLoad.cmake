# Windows DLLs that a program loads at the first call of one of their functions instead of at its
# start. A program links "<dll>_delayed" where it would link "<dll>": the same functions, through
# the linker's delay-load table (the helper is mingw-w64's own). A DLL that only a feature needs
# (and what it pulls in: bcrypt starts a TLS library) is then mapped only once that feature runs.
#
# quorvel_delay_loaded(dll...): makes the targets "<dll>_delayed", each an import library built
# with dlltool from a definition file listing the functions of the toolchain's import library.
function(quorvel_delay_loaded)
  if(NOT WIN32)
    return()
  endif()
  string(REGEX REPLACE "g?\\+\\+(-posix)?$" "dlltool" dlltool_name "${CMAKE_CXX_COMPILER}")
  find_program(QUORVEL_DLLTOOL NAMES "${dlltool_name}" x86_64-w64-mingw32-dlltool REQUIRED)
  set(folder "${CMAKE_BINARY_DIR}/delay-loaded")
  file(MAKE_DIRECTORY "${folder}")
  foreach(dll IN LISTS ARGN)
    find_library(QUORVEL_IMPORT_LIBRARY_${dll} NAMES "lib${dll}.a" REQUIRED NO_CACHE)
    set(import_library "${QUORVEL_IMPORT_LIBRARY_${dll}}")
    set(delayed "${folder}/lib${dll}_delayed.a")
    if("${import_library}" IS_NEWER_THAN "${delayed}")
      # Functions are the names with both a thunk (T) and an import address (I __imp_); data
      # cannot be reached through a delay-load thunk and stays out.
      execute_process(COMMAND "${CMAKE_NM}" "${import_library}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCHALL "I __imp_[A-Za-z0-9_@?$]+" imported "${symbols}")
      set(exports "")
      foreach(entry IN LISTS imported)
        string(SUBSTRING "${entry}" 8 -1 name)
        string(FIND "${symbols}" " T ${name}\n" thunk)
        if(NOT thunk EQUAL -1)
          string(APPEND exports "  ${name}\n")
        endif()
      endforeach()
      file(WRITE "${folder}/${dll}.def" "LIBRARY ${dll}.dll\nEXPORTS\n${exports}")
      execute_process(COMMAND "${QUORVEL_DLLTOOL}" --input-def "${dll}.def" --dllname "${dll}.dll"
                              --output-delaylib "lib${dll}_delayed.a" WORKING_DIRECTORY "${folder}"
                              COMMAND_ERROR_IS_FATAL ANY)
    endif()
    add_library(${dll}_delayed STATIC IMPORTED GLOBAL)
    set_target_properties(${dll}_delayed PROPERTIES IMPORTED_LOCATION "${delayed}")
  endforeach()
endfunction()
