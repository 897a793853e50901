# Every library and tool exists in two flavours built from the same sources:
#   <name>.board  plain Linux calls and volatile register access
#   <name>.sim    the simulated board behind the same platform calls
# Only the platform layer (targets platform.board / platform.sim) differs.
set(HL_FLAVOURS board sim)

# hl_add_library(<name> SOURCES ... [INCLUDE dirs...] [DEPS hl-libs...] [LIBS other...])
function(hl_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDE;DEPS;LIBS" ${ARGN})
  foreach(fl IN LISTS HL_FLAVOURS)
    add_library(${name}.${fl} STATIC ${A_SOURCES})
    target_include_directories(${name}.${fl} PUBLIC ${A_INCLUDE})
    foreach(dep IN LISTS A_DEPS)
      target_link_libraries(${name}.${fl} PUBLIC ${dep}.${fl})
    endforeach()
    target_link_libraries(${name}.${fl} PUBLIC ${A_LIBS} platform.${fl})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY HL_BOARD_ARTIFACTS ${name}.board)
endfunction()

# hl_add_tool(<name> SOURCES ... [DEPS hl-libs...] [LIBS other...])
# The board binary lands in bin/, the simulated one (same name) in sim-bin/; only
# the board binary is installed, under the prefix's bin/.
function(hl_add_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  foreach(fl IN LISTS HL_FLAVOURS)
    if(fl STREQUAL "board")
      set(target ${name})
      set(outdir ${CMAKE_BINARY_DIR}/bin)
    else()
      set(target ${name}.${fl})
      set(outdir ${CMAKE_BINARY_DIR}/sim-bin)
    endif()
    add_executable(${target} ${A_SOURCES})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${outdir})
    foreach(dep IN LISTS A_DEPS)
      target_link_libraries(${target} PRIVATE ${dep}.${fl})
    endforeach()
    target_link_libraries(${target} PRIVATE ${A_LIBS} platform.${fl})
    if(fl STREQUAL "board")
      install(TARGETS ${target} RUNTIME DESTINATION bin)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY HL_BOARD_ARTIFACTS ${name})
  set_property(GLOBAL APPEND PROPERTY HL_BOARD_PROGRAMS ${name})
endfunction()

# A test that `cmake --install` puts every board program, and nothing else, under
# the prefix's bin/.
function(hl_add_install_check)
  if(NOT HL_TESTS)
    return()
  endif()
  get_property(programs GLOBAL PROPERTY HL_BOARD_PROGRAMS)
  add_test(NAME Install.PutsTheBoardProgramsUnderBin
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                   "-DPROGRAMS=${programs}" -P ${PROJECT_SOURCE_DIR}/cmake/check_install.cmake)
endfunction()

# A test that the board flavour's libraries and programs hold no simulator code.
function(hl_add_board_flavour_check)
  if(NOT HL_TESTS)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY HL_BOARD_ARTIFACTS)
  set(files $<TARGET_FILE:platform.board>)
  foreach(t IN LISTS targets)
    list(APPEND files $<TARGET_FILE:${t}>)
  endforeach()
  add_test(NAME BoardFlavour.HoldsNoSimulatorCode
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DFILES=${files}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_no_sim.cmake)
  # The check itself must see a library built for the simulator, which holds
  # nothing of the simulator but its calls to the register accessors.
  if(TARGET hl_api.sim)
    add_test(NAME BoardFlavour.CheckFindsALibraryBuiltForTheSimulator
             COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DFILES=$<TARGET_FILE:hl_api.sim>"
                     -P ${PROJECT_SOURCE_DIR}/cmake/check_no_sim.cmake)
    set_tests_properties(BoardFlavour.CheckFindsALibraryBuiltForTheSimulator PROPERTIES
                         PASS_REGULAR_EXPRESSION "simulator symbol: *U platform::reg_")
  endif()
endfunction()

# hl_add_test(<name> SOURCES ... [DEPS hl-libs...] [LIBS other...] [TOOLS tools...]
#             [RESOURCE_LOCK name] [TEST_PREFIX text])
# Tests run against the simulated flavour. Each tool named in TOOLS is built first
# and its path reaches the test as the macro HL_TOOL_<tool>. Tests that share a
# resource outside their own scratch space (a fixed path in /tmp) name it in
# RESOURCE_LOCK, so that CTest never runs two of them at once. TEST_PREFIX goes in
# front of the CTest names, for test sources that several programs share.
function(hl_add_test name)
  cmake_parse_arguments(A "" "RESOURCE_LOCK;TEST_PREFIX" "SOURCES;DEPS;LIBS;TOOLS" ${ARGN})
  if(NOT HL_TESTS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  foreach(dep IN LISTS A_DEPS)
    target_link_libraries(${name} PRIVATE ${dep}.sim)
  endforeach()
  target_link_libraries(${name} PRIVATE ${A_LIBS} hl_test_support GTest::gmock GTest::gtest_main)
  foreach(tool IN LISTS A_TOOLS)
    add_dependencies(${name} ${tool}.sim)
    target_compile_definitions(${name} PRIVATE HL_TOOL_${tool}="$<TARGET_FILE:${tool}.sim>")
  endforeach()
  set(properties TIMEOUT 300)
  if(A_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${A_TEST_PREFIX}"
                       PROPERTIES ${properties})
endfunction()
