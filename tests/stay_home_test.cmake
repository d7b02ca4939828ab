# No test touches the user's home. Every registered test runs through the launcher, and what the
# launcher runs (the game without --data-dir, its check, its headless run) writes into the
# launcher's own home, never into the HOME and XDG folders it was started with.
execute_process(COMMAND ${CTEST} --test-dir ${BUILD_DIR} --show-only=json-v1 RESULT_VARIABLE rc OUTPUT_VARIABLE json)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest --show-only failed (${rc})")
endif()
string(JSON count LENGTH "${json}" tests)
math(EXPR last "${count} - 1")
set(bare "")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" tests ${i} name)
  string(JSON first ERROR_VARIABLE no_command GET "${json}" tests ${i} command 0)
  if(no_command AND name MATCHES "_NOT_BUILT$")
    continue()  # a test program this build left out (./test --tsan builds only some)
  endif()
  if(NOT first STREQUAL LAUNCHER)
    list(APPEND bare "${name}")
  endif()
endforeach()
if(bare)
  message(FATAL_ERROR "tests that do not run through ${LAUNCHER}: ${bare}")
endif()

file(REMOVE_RECURSE ${WORK})
set(home ${WORK}/home)
file(MAKE_DIRECTORY ${home})
set(outer HOME=${home} XDG_DATA_HOME=${home}/.local/share XDG_CONFIG_HOME=${home}/.config XDG_CACHE_HOME=${home}/.cache
    XDG_STATE_HOME=${home}/.local/state MESA_SHADER_CACHE_DIR=${home}/.cache/mesa_shader_cache)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${outer} ${LAUNCHER} ${BARKHAUS} --check-content RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "--check-content through the launcher failed (${rc})")
endif()
# Inside, the game's default data folder is the launcher's, and the game writes its log there.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${outer} ${LAUNCHER} sh -c
                "\"$0\" --headless --frames 3 && test -f \"$XDG_DATA_HOME/barkhaus/barkhaus.log\" && test \"$HOME\" != \"$1\""
                ${BARKHAUS} ${home} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the game through the launcher did not write its log into the launcher's home (${rc})")
endif()
file(GLOB_RECURSE written LIST_DIRECTORIES true ${home}/*)
if(written)
  message(FATAL_ERROR "files written under the outer home: ${written}")
endif()
