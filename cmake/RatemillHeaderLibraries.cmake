# The header-only libraries the core and the command line use: JSON for
# Modern C++ (Debian's nlohmann-json3-dev) and CLI11 (libcli11-dev).
#
# They are plain headers without a compiled part, so a cross build for
# Windows takes them from the build machine's /usr/include too. That folder
# must not become an include folder of such a build, where it would shadow
# the target's C library, so each library's own folder is linked into a
# folder of the build tree that holds nothing else.
set(RATEMILL_HEADER_LIBRARY_DIR ${CMAKE_BINARY_DIR}/header-libraries)
foreach(_library nlohmann CLI)
  if(_library STREQUAL "nlohmann")
    set(_header nlohmann/json.hpp)
    set(_package nlohmann-json3-dev)
  else()
    set(_header CLI/CLI.hpp)
    set(_package libcli11-dev)
  endif()
  find_path(RATEMILL_${_library}_INCLUDE_DIR ${_header} PATHS /usr/include /usr/local/include
            NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT RATEMILL_${_library}_INCLUDE_DIR)
    message(FATAL_ERROR "${_header} not found: install Debian's ${_package} (scripts/install-deps.sh)")
  endif()
  file(MAKE_DIRECTORY ${RATEMILL_HEADER_LIBRARY_DIR})
  file(CREATE_LINK ${RATEMILL_${_library}_INCLUDE_DIR}/${_library} ${RATEMILL_HEADER_LIBRARY_DIR}/${_library}
       SYMBOLIC)
endforeach()

add_library(ratemill_header_libraries INTERFACE)
target_include_directories(ratemill_header_libraries SYSTEM INTERFACE ${RATEMILL_HEADER_LIBRARY_DIR})
