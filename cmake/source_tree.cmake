# Whether a run of the tests leaves anything behind in the source tree: the tests and
# the tools they start write under the build folder or a temporary one, never into the
# checkout. ctest runs this before the tests (MODE record) and after them (MODE compare,
# which fails on every path that is new or newly changed since the record).
#
# The state is git's view of the tree with the ignored files too: the build folders,
# which the ignore list names whole, stay one line each however their contents change,
# and this build's own folder, where it lies inside the tree under another name, is left
# out. Without git, or outside a checkout (a source package), there is nothing to
# compare against and the check says so.
#
# cmake -DMODE=record|compare -DSOURCE_DIR=... -DBINARY_DIR=... -P source_tree.cmake

cmake_minimum_required(VERSION 3.25)
set(state_file "${BINARY_DIR}/source-tree-before-tests.txt")

function(source_tree_state out_var)
  set(${out_var} "" PARENT_SCOPE)
  find_program(git git)
  if(NOT git)
    return()
  endif()
  execute_process(COMMAND "${git}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    return()
  endif()
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(NOT top STREQUAL source)
    return()   # a tree unpacked inside some other checkout
  endif()
  set(paths .)
  file(REAL_PATH "${BINARY_DIR}" binary)
  cmake_path(IS_PREFIX source "${binary}" NORMALIZE inside)
  if(inside AND NOT binary STREQUAL source)
    file(RELATIVE_PATH own "${source}" "${binary}")
    list(APPEND paths ":(exclude,literal)${own}")
  endif()
  execute_process(COMMAND "${git}" -C "${SOURCE_DIR}" status --porcelain=v1 --untracked-files=all
                          --ignored=matching -- ${paths}
                  OUTPUT_VARIABLE state RESULT_VARIABLE failed)
  if(NOT failed)
    set(${out_var} "checkout\n${state}" PARENT_SCOPE)
  endif()
endfunction()

source_tree_state(state)
if(MODE STREQUAL "record")
  file(WRITE "${state_file}" "${state}")
  return()
endif()

if(state STREQUAL "")
  message(STATUS "The source tree is no git checkout: whether the tests left files in it is not checked.")
  return()
endif()
if(NOT EXISTS "${state_file}")
  message(FATAL_ERROR "No record of the source tree from before the tests (${state_file})")
endif()
file(READ "${state_file}" before)
string(REPLACE "\n" ";" before_lines "${before}")
string(REPLACE "\n" ";" after_lines "${state}")
set(left "")
foreach(line IN LISTS after_lines)
  if(NOT line STREQUAL "" AND NOT line IN_LIST before_lines)
    string(APPEND left "  ${line}\n")
  endif()
endforeach()
if(NOT left STREQUAL "")
  message(FATAL_ERROR "The tests left these in the source tree ${SOURCE_DIR} "
                      "(git status: ?? new, !! new and ignored, M changed); "
                      "a test writes under its build folder or a temporary one:\n${left}")
endif()
