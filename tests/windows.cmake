# The 32-bit Windows build, checked under Wine: a cross-build with MinGW-w64,
# the same rendered bytes as this build, and a live run through wave-out into
# a private sound server. Each script exits 77 (skipped) when the MinGW
# toolchain, Wine or PulseAudio is missing; with CI=true that is a failure.
set(GUNTAVEL_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
set(GUNTAVEL_WINDOWS_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/windows)

add_test(NAME windows_cross_build
  COMMAND bash ${GUNTAVEL_WINDOWS_SCRIPTS}/cross_build.sh ${CMAKE_SOURCE_DIR} ${GUNTAVEL_WINDOWS_DIR})
set_tests_properties(windows_cross_build PROPERTIES
  LABELS windows FIXTURES_SETUP windows_exe SKIP_RETURN_CODE 77 TIMEOUT 1200 RUN_SERIAL TRUE)

add_test(NAME windows_same_bytes
  COMMAND bash ${GUNTAVEL_WINDOWS_SCRIPTS}/same_bytes.sh $<TARGET_FILE:guntavel> ${GUNTAVEL_WINDOWS_DIR}
    ${CMAKE_CXX_COMPILER})
set_tests_properties(windows_same_bytes PROPERTIES
  LABELS windows FIXTURES_REQUIRED windows_exe SKIP_RETURN_CODE 77 TIMEOUT 900
  ENVIRONMENT "GUNTAVEL_CORPUS=${CMAKE_SOURCE_DIR}/tests/data/modules/drozerix_-_crush.xm")

# Timing-sensitive: runs alone so that the machine is as quiet as it gets.
add_test(NAME windows_live
  COMMAND bash ${GUNTAVEL_WINDOWS_SCRIPTS}/live.sh ${GUNTAVEL_WINDOWS_DIR})
set_tests_properties(windows_live PROPERTIES
  LABELS windows FIXTURES_REQUIRED windows_exe SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE)
