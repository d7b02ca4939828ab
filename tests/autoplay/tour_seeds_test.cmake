# The whole autoplay tour on seeds FIRST to LAST, each on a fresh data folder: every level must be
# completed, at the first attempt or at its replay (a level lost twice ends the tour non-zero).
set(failed "")
foreach(seed RANGE ${FIRST} ${LAST})
  set(dir ${WORK}/seed${seed})
  file(REMOVE_RECURSE ${dir})
  execute_process(COMMAND ${BARKHAUS} --headless --autoplay --seed ${seed} --data-dir ${dir}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
  if(NOT rc EQUAL 0)
    string(REGEX MATCHALL "level +[0-9]+ +attempt [12] +(failed|error|timeout)[^\n]*" lost "${out}")
    list(APPEND failed "seed ${seed} (exit ${rc}): ${lost}")
  endif()
  file(REMOVE_RECURSE ${dir})
endforeach()
if(failed)
  string(REPLACE ";" "\n" failed "${failed}")
  message(FATAL_ERROR "the tour lost a level twice:\n${failed}")
endif()
