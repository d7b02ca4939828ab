# Content past the loader's limits, one case per kind: each is refused by --check-content and at
# start with exit code 1 and one line that names it, and a pile of overlapping bodies loads and
# runs. Every folder is written here; CTest's timeout stands guard over a hang.
set(root ${CMAKE_CURRENT_BINARY_DIR}/content_limits_test_data)
file(REMOVE_RECURSE ${root})

function(scene name text)
  file(WRITE ${root}/${name}/scenes/X.json "${text}")
endfunction()

# Objects nested 65 deep: one level past the limit.
set(deep "{\"name\": \"L65\"}")
foreach(i RANGE 64 1 -1)
  set(deep "{\"name\": \"L${i}\", \"children\": [${deep}]}")
endforeach()
scene(nesting "{\"objects\": [${deep}]}")
# Children 100,000 deep: refused while the file is read, before anything recurses.
string(REPEAT "{\"name\": \"N\", \"children\": [" 100000 open)
string(REPEAT "]}" 100000 close)
scene(nesting_json "{\"objects\": [${open}{\"name\": \"End\"}${close}]}")
# A collider under a scale of 5,000, and a scale beyond any meaning.
scene(scale "{\"objects\": [{\"name\": \"Huge\", \"scale\": [5000, 5000, 5000], \"components\": [{\"type\": \"BoxCollider\"}]}]}")
scene(scale_float "{\"objects\": [{\"name\": \"Huge\", \"scale\": [1e38, 1, 1]}]}")
# 100,000 interstitial ad unit ids.
string(REPEAT "\"unit\", " 99999 ids)
scene(array "{\"objects\": [{\"name\": \"Ads\", \"components\": [{\"type\": \"AdManager\", \"Android_arrayOfInterstitialID\": [${ids}\"unit\"]}]}]}")
# 1,000 and 100,000 components on one object.
string(REPEAT "{\"type\": \"Rigidbody\"}, " 999 comps)
scene(components "{\"objects\": [{\"name\": \"Busy\", \"components\": [${comps}{\"type\": \"Rigidbody\"}]}]}")
string(REPEAT "{\"type\": \"Rigidbody\"}, " 99999 comps)
scene(components_many "{\"objects\": [{\"name\": \"Busy\", \"components\": [${comps}{\"type\": \"Rigidbody\"}]}]}")
# A name of 100,000 characters.
string(REPEAT "n" 100000 long_name)
scene(string "{\"objects\": [{\"name\": \"${long_name}\"}]}")
# A folder without scenes.
file(MAKE_DIRECTORY ${root}/empty/pictures)

set(cases
  "nesting|object \"L1/L2/L3/[^\"]*/L65\": objects nest 65 deep here\\; they nest at most 64 deep"
  "nesting_json|X.json: arrays and objects nest more than 256 deep"
  "scale|object \"Huge\", component \"BoxCollider\", field \"size\": the collider reaches 5000 m across"
  "scale_float|object \"Huge\", field \"scale\": number 1e\\+?38 is out of range"
  "array|component \"AdManager\", field \"Android_arrayOfInterstitialID\": a list of 100,000 entries\\; a list holds at most 1,000"
  "components|object \"Busy\", field \"components\": 1,000 components\\; an object carries at most 64"
  "components_many|object \"Busy\", field \"components\": 100,000 components"
  "string|field \"name\": a string of 100,000 bytes"
  "empty|content folder \"[^\"]*/empty\" holds no scenes")
foreach(entry ${cases})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 expect)
  foreach(mode check start)
    if(mode STREQUAL check)
      set(args --check-content)
    else()
      set(args --headless --frames 5 --scene X)
    endif()
    execute_process(COMMAND ${BARKHAUS} ${args} --content ${root}/${name} --data-dir ${root}/data
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    # --check-content prints its faults on stdout and then its summary; a start says it on stderr.
    if(mode STREQUAL check)
      string(STRIP "${out}" line)
      if(NOT line MATCHES "\ncontent check: [^\n]*, 1 fault$")
        message(FATAL_ERROR "${name} (check): expected the summary of one fault after the fault; got: ${line}")
      endif()
      string(REGEX REPLACE "\ncontent check: [^\n]*$" "" line "${line}")
    else()
      string(STRIP "${err}" line)
    endif()
    if(NOT rc EQUAL 1 OR line MATCHES "\n" OR NOT line MATCHES "${expect}")
      string(SUBSTRING "${line}" 0 400 shown)
      message(FATAL_ERROR "${name} (${mode}): expected exit code 1 and one line matching\n  ${expect}\ngot ${rc}: ${shown}")
    endif()
  endforeach()
endforeach()

# 1,000 overlapping boxes, each a body of its own: no pair is heard, so the steps stay cheap.
set(kids "")
foreach(i RANGE 999)
  string(APPEND kids "{\"name\": \"B${i}\", \"components\": [{\"type\": \"BoxCollider\"}, {\"type\": \"Rigidbody\"}]},")
endforeach()
file(WRITE ${root}/pile/prefabs/pile.json "{\"name\": \"Pile\", \"children\": [${kids}{\"name\": \"Last\"}]}")
scene(pile "{\"objects\": [{\"prefab\": \"prefabs/pile.json\"}]}")
execute_process(COMMAND ${BARKHAUS} --check-content --content ${root}/pile --data-dir ${root}/data RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "1,000 overlapping bodies should pass the check; got ${rc}: ${out}")
endif()
execute_process(COMMAND ${BARKHAUS} --headless --frames 120 --scene X --content ${root}/pile --data-dir ${root}/data
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "1,000 overlapping bodies should run; got ${rc}: ${err}")
endif()
