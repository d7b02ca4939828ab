# `barkhaus --headless --autoplay` over the real content on a clean data folder: it taps through the
# menu into level 1, reports the level, goes home through the pause panel and exits non-zero while a
# level is not completed.
set(dir ${CMAKE_CURRENT_BINARY_DIR}/autoplay_cli_data)
file(REMOVE_RECURSE ${dir})
execute_process(COMMAND ${BARKHAUS} --headless --autoplay --data-dir ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT out MATCHES "level  1  attempt 1  (no walkthrough|completed)")
  message(FATAL_ERROR "no row for level 1 (${rc}):\n${out}\n${err}")
endif()
if(out MATCHES "autoplay: [^\n]*(cannot|not left|did not|no object)")
  message(FATAL_ERROR "the tour stopped on a fault:\n${out}")
endif()
if(out MATCHES "no walkthrough" AND (rc EQUAL 0 OR NOT out MATCHES "back in the menu"))
  message(FATAL_ERROR "a level without a walkthrough must end the tour in the menu with a non-zero exit (${rc}):\n${out}")
endif()
