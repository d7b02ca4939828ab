# The executable and its content folder: good content runs, bad content exits 1 with one line.
set(dir ${CMAKE_CURRENT_BINARY_DIR}/cli_content_test_data)
file(REMOVE_RECURSE ${dir})
execute_process(COMMAND ${BARKHAUS} --headless --frames 2 --data-dir ${dir} --content ${FIXTURES}/app_good --scene Tiny
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a run with good content failed (${rc}): ${err}")
endif()
foreach(bad app_bad missing)
  execute_process(COMMAND ${BARKHAUS} --headless --frames 2 --data-dir ${dir} --content ${FIXTURES}/${bad}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  string(STRIP "${err}" err)
  if(NOT rc EQUAL 1 OR err MATCHES "\n")
    message(FATAL_ERROR "bad content (${bad}) should give exit code 1 and one line; got ${rc}: ${err}")
  endif()
endforeach()
execute_process(COMMAND ${BARKHAUS} --headless --frames 2 --data-dir ${dir} --content ${FIXTURES}/app_bad
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT err MATCHES "scenes/Broken.json: malformed JSON at line 3, column 1")
  message(FATAL_ERROR "the message should name the file, line and column: ${err}")
endif()
# The game's own content folder (the default) loads whole and its demo scene runs without a warning.
execute_process(COMMAND ${BARKHAUS} --headless --frames 3 --scene Demo --data-dir ${dir}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "the game's content folder should load cleanly and run its Demo scene; got ${rc}: ${err}")
endif()
