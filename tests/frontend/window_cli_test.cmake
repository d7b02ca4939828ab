# The executable's window paths without an X server: screenshots through SDL's offscreen driver on
# both GL paths, and a run on a machine with no display, which says so in one line and goes headless.
set(dir ${CMAKE_CURRENT_BINARY_DIR}/window_cli_test_data)
file(REMOVE_RECURSE ${dir})
# Mesa unloads its driver when the window closes, and what it kept for the library's life would read
# as leaks no one can name; frontend_tests checks the window code for leaks with the driver kept.
set(gpu_env SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330
            MESA_GLES_VERSION_OVERRIDE=3.0 ASAN_OPTIONS=detect_leaks=0:abort_on_error=1)

foreach(path gl es)
  set(extra)
  if(path STREQUAL es)
    set(extra --gles)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${gpu_env} ${BARKHAUS} --screenshot ${dir}/${path}.png --frames 3
                          --window-size 96x54 --data-dir ${dir} --verbose ${extra}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ${path} screenshot run failed (${rc}): ${err}")
  endif()
  if(NOT err MATCHES "video driver offscreen, [^\n]*(3\\.3 \\(Core Profile\\)|OpenGL ES 3\\.0) ")
    message(FATAL_ERROR "the ${path} run does not log its video driver and GL version: ${err}")
  endif()
  # The PNG's header holds its size: 96 x 54.
  file(READ ${dir}/${path}.png header LIMIT 24 HEX)
  if(NOT header MATCHES "^89504e470d0a1a0a0000000d494844520000006000000036$")
    message(FATAL_ERROR "${path}.png is not a 96x54 PNG: ${header}")
  endif()
endforeach()

# A screenshot without a display falls back to the offscreen driver by itself.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER
                        ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
                        ${BARKHAUS} --screenshot ${dir}/fallback.png --window-size 32x32 --data-dir ${dir}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${dir}/fallback.png)
  message(FATAL_ERROR "a screenshot without a display failed (${rc}): ${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER
                        ${BARKHAUS} --frames 3 --data-dir ${dir}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
string(REPLACE ";" "," err_items "${err}")  # a list counts its lines; keep the text's own ';' out of it
string(REGEX MATCHALL "barkhaus: [^\n]*" said "${err_items}")
list(LENGTH said lines)
if(NOT rc EQUAL 0 OR NOT lines EQUAL 1 OR NOT said MATCHES "^barkhaus: no display .*, running headless for 3 frames\\. For a window, ")
  message(FATAL_ERROR "without a display the game should say so in one line, with how to get a window, and run headless; got ${rc}: ${err}")
endif()
# A DISPLAY with no server behind it: the game says so and, with no --frames, plays a bounded headless
# run and returns (./play passes no --frames). Sound through ALSA on a machine that may have no sound
# card: the sound system's own complaints go to the log, not to stderr.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER DISPLAY=:4242 ALSOFT_DRIVERS=null
                        ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 ${BARKHAUS} --data-dir ${dir}
                TIMEOUT 60 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err MATCHES "^barkhaus: no display [^\n]*; running headless for 600 frames\\. For a window, [^\n]*\n$")
  message(FATAL_ERROR "with a stale DISPLAY the game should say so in one line and return; got ${rc}: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=alsa LP_NUM_THREADS=2
                        ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
                        ${BARKHAUS} --frames 30 --window-size 64x36 --data-dir ${dir}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR err MATCHES "ALSA lib|ALSOFT|alsa")
  message(FATAL_ERROR "the sound system's own lines should go to the log, not stderr; got ${rc}: ${err}")
endif()

execute_process(COMMAND ${BARKHAUS} --headless --screenshot ${dir}/x.png RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "--screenshot with --headless should be a bad command line; got ${rc}: ${err}")
endif()

# --fps needs no display either: it draws unpaced and reports the frames after the first.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER
                        SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
                        ${BARKHAUS} --fps --frames 5 --window-size 32x32 --data-dir ${dir}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^fps: [0-9.]+ frames per second over 4 frames after the first \\([0-9.]+ s\\); slowest frame [0-9.]+ ms \\(frame [2-5]\\); first frame [0-9.]+ ms\n$")
  message(FATAL_ERROR "--fps should print one line for the frames after the first; got ${rc}: ${out}${err}")
endif()
