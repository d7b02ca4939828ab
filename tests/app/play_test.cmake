# ./play with a DISPLAY that has no server behind it returns by itself: the game says it got no
# window and how to get one, plays a bounded headless run and exits 0. The script runs from a copy
# of the tree's top whose installer and build tool are stand-ins and whose release build is this
# build's game, so the test builds nothing. (The failed X connection leaves allocations of the
# system's libraries behind that no one can free: no leak check here.)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/scripts ${WORK}/bin ${WORK}/build/release/app)
file(COPY ${SOURCE_DIR}/play DESTINATION ${WORK})
file(WRITE ${WORK}/scripts/install-deps "#!/bin/sh\nexit 0\n")
file(WRITE ${WORK}/bin/cmake "#!/bin/sh\nexit 0\n")
file(CHMOD ${WORK}/scripts/install-deps ${WORK}/bin/cmake PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(CREATE_LINK ${BARKHAUS} ${WORK}/build/release/app/barkhaus SYMBOLIC)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER DISPLAY=:4242
                        ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "PATH=${WORK}/bin:$ENV{PATH}"
                        ${WORK}/play --data-dir ${WORK}/data
                TIMEOUT 60 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err MATCHES "barkhaus: no display [^\n]*running headless for 600 frames\\. For a window, ")
  message(FATAL_ERROR "./play with a stale DISPLAY should say so and return 0; got ${rc}: ${err}")
endif()
