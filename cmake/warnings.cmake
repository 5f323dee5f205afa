# The compiler's warnings for the code of this project, target by target: the code of
# others that is built with it (GoogleTest from its sources in the Windows build) keeps
# its own flags, and the headers of others come in as system headers.

# waterlevel_warnings(TARGET...): -Wall -Wextra -Wpedantic on the C++ sources of each
# target, and -Werror where WATERLEVEL_WERROR is on.
function(waterlevel_warnings)
  set(warnings -Wall -Wextra -Wpedantic)
  if(WATERLEVEL_WERROR)
    list(APPEND warnings -Werror)
  endif()
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${warnings}>)
    set_property(TARGET ${target} PROPERTY WATERLEVEL_WARNINGS ON)
  endforeach()
endfunction()

# waterlevel_check_warnings(DIRECTORY): stops the configuration at a target of the
# project's own folders, DIRECTORY and those below it, that is compiled without
# waterlevel_warnings; the folders of others added to the build are passed over.
function(waterlevel_check_warnings directory)
  get_filename_component(project_root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(warned ${target} WATERLEVEL_WARNINGS)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$" AND NOT warned)
      message(FATAL_ERROR "${target} (${directory}/CMakeLists.txt) is built without the project's warnings: "
                          "call waterlevel_warnings(${target}) beside it")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX project_root ${subdirectory} NORMALIZE ours)
    if(ours)
      waterlevel_check_warnings(${subdirectory})
    endif()
  endforeach()
endfunction()
