# The committed house prefab is what its description gives, and a faulty description is refused
# with one line naming the faulty part.
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tools/make_house.py --check RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "content/prefabs/house.json is stale: ${err}")
endif()
foreach(case "overlap.json;wall \"Front\", opening 1: overlaps" "unknown_material.json;room \"Room\": no material named \"marble\"")
  list(GET case 0 file)
  list(GET case 1 expected)
  execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tools/make_house.py --source ${FIXTURES}/house/${file}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  string(STRIP "${err}" err)
  string(FIND "${err}" "${expected}" at)
  if(rc EQUAL 0 OR at EQUAL -1 OR err MATCHES "\n")
    message(FATAL_ERROR "${file}: expected one line with '${expected}', got ${rc}: ${err}")
  endif()
endforeach()
