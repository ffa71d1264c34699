# Third-party libraries, all from Debian packages. The Windows build reuses the header-only
# ones from /usr/include through a folder that holds only them.

set(QUORVEL_SHIM_INCLUDE "${CMAKE_BINARY_DIR}/thirdparty/include")
file(MAKE_DIRECTORY "${QUORVEL_SHIM_INCLUDE}")

add_library(thirdparty_json INTERFACE)
add_library(thirdparty_httplib INTERFACE)

if(WIN32)
  file(CREATE_LINK /usr/include/nlohmann "${QUORVEL_SHIM_INCLUDE}/nlohmann" SYMBOLIC)
  file(CREATE_LINK /usr/include/httplib.h "${QUORVEL_SHIM_INCLUDE}/httplib.h" SYMBOLIC)
  target_include_directories(thirdparty_json SYSTEM INTERFACE "${QUORVEL_SHIM_INCLUDE}")
  target_include_directories(thirdparty_httplib SYSTEM INTERFACE "${QUORVEL_SHIM_INCLUDE}")
  target_link_libraries(thirdparty_httplib INTERFACE ws2_32 crypt32)

  find_package(ZLIB REQUIRED)
  add_library(thirdparty_zlib INTERFACE)
  target_link_libraries(thirdparty_zlib INTERFACE ZLIB::ZLIB)

  # GoogleTest built from Debian's sources with the cross compiler.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  add_library(quorvel_gtest_main STATIC "${CMAKE_SOURCE_DIR}/tests/support/windows_test_main.cpp")
  target_link_libraries(quorvel_gtest_main PUBLIC gtest gmock)
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(thirdparty_json INTERFACE nlohmann_json::nlohmann_json)
  find_package(ZLIB REQUIRED)
  add_library(thirdparty_zlib INTERFACE)
  target_link_libraries(thirdparty_zlib INTERFACE ZLIB::ZLIB)
  find_package(CURL REQUIRED)
  find_package(OpenSSL REQUIRED)
  # Debian's httplib.h only declares; the code is in libcpp-httplib, built with these options.
  target_compile_definitions(thirdparty_httplib INTERFACE
    CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)
  target_link_libraries(thirdparty_httplib INTERFACE cpp-httplib OpenSSL::SSL OpenSSL::Crypto)

  find_package(GTest REQUIRED)
  add_library(quorvel_gtest_main INTERFACE)
  target_link_libraries(quorvel_gtest_main INTERFACE GTest::gtest GTest::gmock GTest::gtest_main)
  find_package(benchmark QUIET)
endif()
