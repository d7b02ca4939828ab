# A level played in the window by SDL finger events alone: --device makes a touch screen, and the
# autoplay tour's fingers then go into SDL's queue and travel the window's real input path.
set(data "${CMAKE_CURRENT_BINARY_DIR}/touch_tour_data")
file(REMOVE_RECURSE "${data}")
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{LP_NUM_THREADS} 2)
execute_process(COMMAND "${BARKHAUS}" --device phone-16x9 --autoplay --level 1 --fps --data-dir "${data}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 170)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "exit ${code}\n${out}\n${err}")
endif()
if(NOT out MATCHES "level  1  attempt 1  completed")
  message(FATAL_ERROR "level 1 was not completed:\n${out}")
endif()
if(NOT out MATCHES "played by touch alone: [1-9][0-9]* finger events")
  message(FATAL_ERROR "the tour did not play by SDL finger events:\n${out}")
endif()
message(STATUS "${out}")
