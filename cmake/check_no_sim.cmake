# Fails when a board-flavour artifact defines or needs a simulator symbol. A
# library compiled for the simulator may show nothing of it but its calls to the
# register accessors, which the board flavour inlines: an undefined reference to
# them gives it away (an inline copy kept as a weak definition at -O0 is fine).
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${NM} -C ${file} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${file}")
  endif()
  string(REGEX MATCHALL "[^\n]*(sim::|__wrap_|__real_|HL_SIM| U platform::reg_)[^\n]*" hits "${symbols}")
  if(hits)
    # Listed as plain status lines: an error message is wrapped to the terminal's
    # width, which would split a symbol across lines on a long build path.
    foreach(hit IN LISTS hits)
      message(STATUS "simulator symbol:${hit}")
    endforeach()
    message(FATAL_ERROR "${file} holds simulator code")
  endif()
  message(STATUS "${file}: no simulator symbols")
endforeach()
