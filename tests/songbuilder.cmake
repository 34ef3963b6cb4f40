# The shipped song and text are the song builder's output: running it again
# must give the same bytes. Included by tests/CMakeLists.txt to register the
# test; run with `cmake -P` (BUILDER, OUTDIR, DATA set) to do the comparison.
if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE ${OUTDIR})
  file(MAKE_DIRECTORY ${OUTDIR})
  execute_process(COMMAND ${BUILDER} ${OUTDIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "songbuilder failed (${status})")
  endif()
  foreach(name song.xm lyrics.txt)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTDIR}/${name} ${DATA}/${name}
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      message(FATAL_ERROR "${name} built now differs from data/${name}; rebuild it with: songbuilder data/")
    endif()
  endforeach()
  return()
endif()

if(TARGET songbuilder)
  add_test(NAME songbuilder_reproduces_data
           COMMAND ${CMAKE_COMMAND} -DBUILDER=$<TARGET_FILE:songbuilder>
                   -DOUTDIR=${CMAKE_CURRENT_BINARY_DIR}/songbuilder_out -DDATA=${CMAKE_SOURCE_DIR}/data
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/songbuilder.cmake)
  set_tests_properties(songbuilder_reproduces_data PROPERTIES LABELS unit)
endif()
