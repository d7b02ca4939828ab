# barkhaus --check-content: the game's content is clean; faulty content gives one line per fault and exit 1.
execute_process(COMMAND ${BARKHAUS} --check-content RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "the game's content should check clean; got ${rc}:\n${out}${err}")
endif()
execute_process(COMMAND ${BARKHAUS} --check-content --content ${FIXTURES}/check_faults RESULT_VARIABLE rc OUTPUT_VARIABLE out)
string(STRIP "${out}" out)
string(REPLACE "\n" ";" lines "${out}")
list(LENGTH lines count)
if(NOT rc EQUAL 1 OR NOT count EQUAL 5)
  message(FATAL_ERROR "the faulty fixture should give exit 1 and 5 lines; got ${rc}, ${count}:\n${out}")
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
