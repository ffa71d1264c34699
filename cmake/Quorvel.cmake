# Target helpers: every folder is a library whose sources are the .cpp files in it, plus its
# win32/ files on Windows or its posix/ files elsewhere. Adding a file needs no CMake edit.

if(WIN32)
  set(QUORVEL_PLATFORM_DIR win32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  # mingw's std::binary_semaphore waits on a shared mutex and condition variable that loses
  # wake-ups, and a std::stop_callback left while another thread runs it waits on one: a job
  # giving up at the blocking pool's shutdown then never ends. The system semaphore wakes it.
  add_compile_definitions(_GLIBCXX_USE_POSIX_SEMAPHORE=1)
else()
  set(QUORVEL_PLATFORM_DIR posix)
endif()

add_compile_options(
  $<$<COMPILE_LANGUAGE:CXX>:-Wall> $<$<COMPILE_LANGUAGE:CXX>:-Wextra>
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)
# Debug information stays compressed in objects and archives (the linker expands it), and on the
# host in the linked programs too: uncompressed, the two builds take several gigabytes of disk.
add_compile_options(-gz)
if(NOT WIN32)
  add_link_options(LINKER:--compress-debug-sections=zlib)
endif()

set(QUORVEL_ROOT "${CMAKE_SOURCE_DIR}")
set(QUORVEL_TEST_TIME_FACTOR 1 CACHE STRING "Multiplies the time-out of every test (the sanitizer preset sets 3)")
find_package(Threads REQUIRED)

function(_quorvel_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS
      "${dir}/*.cpp" "${dir}/*.c" "${dir}/${QUORVEL_PLATFORM_DIR}/*.cpp" "${dir}/${QUORVEL_PLATFORM_DIR}/*.c")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# quorvel_library(name DIRS dir... [DEPS target...] [WIN32_LIBS lib...] [HOST_LIBS lib...])
function(quorvel_library name)
  cmake_parse_arguments(Q "" "" "DIRS;DEPS;WIN32_LIBS;HOST_LIBS" ${ARGN})
  if(NOT Q_DIRS)
    set(Q_DIRS "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  _quorvel_sources(srcs ${Q_DIRS})
  if(WIN32)
    set(platform_libs ${Q_WIN32_LIBS})
  else()
    set(platform_libs ${Q_HOST_LIBS})
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${QUORVEL_ROOT}")
    target_link_libraries(${name} PUBLIC ${Q_DEPS} ${platform_libs} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${QUORVEL_ROOT}")
    target_link_libraries(${name} INTERFACE ${Q_DEPS} ${platform_libs} Threads::Threads)
  endif()
endfunction()

# quorvel_test_binary_size(target): test programs link every library statically with its debug
# information (some 200 MB each). Under Wine the information is only mapped into memory at every
# start, so it is left out; on the host it stays, compressed, for debuggers and sanitizer reports.
function(quorvel_test_binary_size target)
  if(WIN32)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# quorvel_test(name DIRS dir... [DEPS target...]): one test binary from the *_test.cpp files of
# the folders (and their win32/ or posix/ subfolders); one ctest entry per binary.
function(quorvel_test name)
  cmake_parse_arguments(Q "" "TIMEOUT" "DIRS;DEPS" ${ARGN})
  if(NOT Q_DIRS)
    set(Q_DIRS "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(srcs)
  foreach(dir IN LISTS Q_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/${QUORVEL_PLATFORM_DIR}/*.cpp")
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  if(NOT Q_TIMEOUT)
    # A hang fails within minutes with the program's name. Under Wine a program takes longer (every
    # process start goes through Wine) and a loaded machine is slower still.
    if(CMAKE_CROSSCOMPILING)
      set(Q_TIMEOUT 300)
    else()
      set(Q_TIMEOUT 240)
    endif()
  endif()
  # Builds that run slower (the sanitizers) give every test this many times as long.
  math(EXPR Q_TIMEOUT "${Q_TIMEOUT} * ${QUORVEL_TEST_TIME_FACTOR}")
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} quorvel_gtest_main)
  target_include_directories(${name} PRIVATE "${QUORVEL_ROOT}")
  quorvel_test_binary_size(${name})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${Q_TIMEOUT}
    ENVIRONMENT "QUORVEL_SOURCE_DIR=${QUORVEL_ROOT};QUORVEL_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# Settings of the build: empty by default, never committed with a secret.
foreach(setting BACKEND_BASE_URL OAUTH_CLIENT_ID OAUTH_CLIENT_SECRET PROBE_HOSTS EMOJI_CDN_BASE SUPPORT_CHAT_URL WEBSITE_URL
        OWNER_COMPANY SUPPORT_EMAIL INSTALLER_APP_ID)
  set(QUORVEL_${setting} "" CACHE STRING "Quorvel build setting ${setting}")
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in" "${CMAKE_BINARY_DIR}/generated/quorvel/build_settings.h" @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE "${CMAKE_BINARY_DIR}/generated")

# quorvel_ship(target): a deliverable carries no debug information of its own, which Windows and
# Wine would map into memory with the program; it goes into <file>.debug beside it, which
# debuggers find through the program's debug link. Its sections start at page boundaries in the
# file too: Wine then maps them from the file, a page read when it is used, where it would read
# every section whole into the process's own memory.
function(quorvel_ship target)
  if(NOT WIN32 OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  target_link_options(${target} PRIVATE "LINKER:--file-alignment=4096")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>" "$<TARGET_FILE:${target}>.debug"
    COMMAND "${CMAKE_OBJCOPY}" --strip-debug "--add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug"
            "$<TARGET_FILE:${target}>"
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:${target}>"
    VERBATIM)
endfunction()
