# Makes the window driver's table of the settings window's control names
# from setup/control_ids.hpp: one line `{L"kEdKey", varto::setup::kEdKey},`
# a control, so the driver and the program share their numbers through the
# compiler. A control without a written-out number stops the build: the tests
# know the numbers only through these names, and they must not move.
# Usage: cmake -DINPUT=control_ids.hpp -DOUTPUT=control_names.inc -P control_names.cmake
file(READ ${INPUT} header)
string(REGEX MATCH "enum ControlId : int {([^}]*)}" block "${header}")
if(NOT block)
  message(FATAL_ERROR "${INPUT}: no enum ControlId")
endif()
# Comments go first: they may hold what a CMake list would split at.
string(REGEX REPLACE "//[^\n]*" "" entries "${CMAKE_MATCH_1}")
string(REPLACE "\n" ";" lines "${entries}")
set(table "// Made from setup/control_ids.hpp by control_names.cmake.\n")
foreach(line IN LISTS lines)
  string(STRIP "${line}" code)
  if(code STREQUAL "")
    continue()
  endif()
  if(NOT code MATCHES "^(k[A-Za-z0-9]+) = [0-9]+,$")
    message(FATAL_ERROR "${INPUT}: \"${code}\" is no control with its number written out")
  endif()
  string(APPEND table "{L\"${CMAKE_MATCH_1}\", varto::setup::${CMAKE_MATCH_1}},\n")
endforeach()
# Rewritten only when it changes, so the driver is not built again for nothing.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${table}" @ONLY)
