# Fails when a program meant to hold only the peripheral library carries code of
# the board API (generator, acquisition, hardware profiles, external trigger level)
# or of the I2C chip drivers.
execute_process(COMMAND ${NM} -C ${FILE} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${FILE}")
endif()
string(REGEX MATCHALL "[^\n]*(hl_Gen|hl_Acq|hl_HP|ExternalTriggerLevel|ExtTriggerLevel|HL_MCP47X6|HL_MAX7311)[^\n]*"
       hits "${symbols}")
if(hits)
  message(FATAL_ERROR "${FILE} holds more than the peripheral library:\n${hits}")
endif()
message(STATUS "${FILE}: peripheral library only")
