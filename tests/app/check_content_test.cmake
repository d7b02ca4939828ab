# barkhaus --check-content: the game's content is clean; faulty content gives one line per fault and exit 1.
# The check ends with one summary line: what it checked and how many faults it found.
execute_process(COMMAND ${BARKHAUS} --check-content RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^content check: 4 scenes, [1-9][0-9]* prefabs, [1-9][0-9]* objects checked, 0 faults\n$"
   OR NOT err STREQUAL "")
  message(FATAL_ERROR "the game's content should check clean with one summary line; got ${rc}:\n${out}${err}")
endif()
execute_process(COMMAND ${BARKHAUS} --check-content --content ${FIXTURES}/check_faults RESULT_VARIABLE rc OUTPUT_VARIABLE out)
string(STRIP "${out}" out)
string(REPLACE "\n" ";" lines "${out}")
list(LENGTH lines count)
list(GET lines -1 summary)
if(NOT rc EQUAL 1 OR NOT count EQUAL 6 OR NOT summary MATCHES "^content check: [0-9]+ scenes?, [0-9]+ prefabs?, [0-9]+ objects checked, 5 faults$")
  message(FATAL_ERROR "the faulty fixture should give exit 1, 5 lines and the summary; got ${rc}, ${count}:\n${out}")
endif()
foreach(expected
    "object \"Routes/W5\", component \"IsCharacterEnter\": a route trigger must be on layer 2"
    "field \"waypoints[3]\": waypoint \"Routes/W3\" lies inside no route trigger"
    "object \"Stray\": an object tagged \"puppy\" must lie under a level root"
    "object \"Meat\": a world copy of an item (idFinder) must lie under a level root"
    "object \"Enemy\": an enemy's colliders need a Rigidbody")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing fault '${expected}' in:\n${out}")
  endif()
endforeach()
# A fault the loader finds is reported as its one line.
execute_process(COMMAND ${BARKHAUS} --check-content --content ${FIXTURES}/app_bad RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 1 OR NOT out MATCHES "scenes/Broken.json: malformed JSON at line 3, column 1")
  message(FATAL_ERROR "a loader fault should be reported; got ${rc}: ${out}")
endif()
# A folder without scenes is refused, checked or played.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/empty/prefabs)
execute_process(COMMAND ${BARKHAUS} --check-content --content ${WORK}/empty RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 1 OR NOT out MATCHES "holds no scenes[^\n]*\ncontent check: 0 scenes, 0 prefabs, 0 objects checked, 1 fault\n$")
  message(FATAL_ERROR "a folder without scenes should fail the check; got ${rc}:\n${out}")
endif()
execute_process(COMMAND ${BARKHAUS} --headless --frames 1 --content ${WORK}/empty --data-dir ${WORK}/data
                RESULT_VARIABLE rc ERROR_VARIABLE err)
string(STRIP "${err}" err)
if(NOT rc EQUAL 1 OR err MATCHES "\n" OR NOT err MATCHES "scene")
  message(FATAL_ERROR "a folder without scenes should stop the game with one line and exit 1; got ${rc}: ${err}")
endif()
