# cmake -DPAGE=marlowen.1 -P render_manual.cmake: renders PAGE with groff -man -Tutf8 -ww and
# fails on any warning, on a failed render, or when a section a sysop looks for is missing.
cmake_minimum_required(VERSION 3.25)
find_program(GROFF groff)
if(NOT GROFF)
  message(FATAL_ERROR "groff is not installed (Debian: groff-base; tools/setup-tests.sh installs it)")
endif()
# -P-cbou: plain text, no overstrikes or escape sequences for bold and underline.
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -P-cbou ${PAGE}
  OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (status ${status}):\n${warnings}")
endif()
set(position -1)
foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS FILES EXAMPLES CAVEATS
    "SEE ALSO")
  string(FIND "${rendered}" "\n${section}\n" found)
  if(found LESS_EQUAL position)
    message(FATAL_ERROR "${PAGE}: section ${section} missing or out of order")
  endif()
  set(position ${found})
endforeach()
