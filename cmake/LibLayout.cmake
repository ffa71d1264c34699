# The application's layout, enforced: outside lib/ui no source includes more of the toolkit than
# its async, channel and foundation core, and the libraries of those parts link none of the widget
# set. The include rule is checked when the build is configured and again at every build (the
# parts' libraries wait for the check); the link rule when it is configured.

set(QUORVEL_WIDGET_SET toolkit_rendering toolkit_widgets toolkit_material toolkit_testing toolkit_view)

# The targets a target links, directly or through others.
function(_quorvel_link_closure target out)
  set(seen)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    list(APPEND pending ${links})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# quorvel_check_no_widget_set(target...): fails the configuration when one of the targets links a
# library of the widget set, and makes each target's build wait for the include check.
function(quorvel_check_no_widget_set)
  foreach(target IN LISTS ARGN)
    _quorvel_link_closure(${target} closure)
    foreach(forbidden IN LISTS QUORVEL_WIDGET_SET)
      if(forbidden IN_LIST closure)
        message(FATAL_ERROR "${target} links ${forbidden}: only lib/ui may use the toolkit's widget set")
      endif()
    endforeach()
  endforeach()

  set(QUORVEL_CHECK_ROOT "${QUORVEL_ROOT}")
  include("${QUORVEL_ROOT}/cmake/check_lib_includes.cmake")
  file(GLOB_RECURSE checked CONFIGURE_DEPENDS "${QUORVEL_ROOT}/lib/*.h" "${QUORVEL_ROOT}/lib/*.cpp")
  list(FILTER checked EXCLUDE REGEX "^${QUORVEL_ROOT}/lib/ui/")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/lib_includes_checked.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DQUORVEL_CHECK_ROOT=${QUORVEL_ROOT}" -P "${QUORVEL_ROOT}/cmake/check_lib_includes.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${checked} "${QUORVEL_ROOT}/cmake/check_lib_includes.cmake"
    COMMENT "Checking that only lib/ui includes the toolkit's widget set"
    VERBATIM)
  add_custom_target(lib_includes_check DEPENDS "${stamp}")
  foreach(target IN LISTS ARGN)
    add_dependencies(${target} lib_includes_check)
  endforeach()
endfunction()
