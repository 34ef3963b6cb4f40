# End-to-end tests: the program plays into a real sound server (PulseAudio
# with a null sink, installed by the test when missing and possible), a
# recorder takes what the sink receives, and that must be the program's own
# offline rendering of the song, byte for byte. The program runs in a pseudo-
# terminal with no arguments, as a user starts it, and is ended with Esc or
# Ctrl-C. See tests/e2e/run_e2e.sh.
#
# Exit status 77 is a skip (no sound server can be had: no root to install
# it, no apt-get). With the environment variable CI set to "true" the scripts
# turn a skip into a failure.

set(GUNTAVEL_E2E_SONG "${CMAKE_SOURCE_DIR}/tests/data/modules/drozerix_-_bit_loader.xm"
  CACHE FILEPATH "An XM module from the corpus for the end-to-end test of --song")
set(GUNTAVEL_E2E_RUN bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run_e2e.sh --player $<TARGET_FILE:guntavel>)

# The embedded song and text, 8 s, then Esc.
add_test(NAME e2e_embedded_song_esc COMMAND ${GUNTAVEL_E2E_RUN} --seconds 8 --key esc)
# A song and a text from files.
add_test(NAME e2e_song_and_text_esc
  COMMAND ${GUNTAVEL_E2E_RUN} --seconds 8 --key esc --song ${GUNTAVEL_E2E_SONG} --text)
# Ctrl-C instead of Esc: the terminal is restored, the status tells of SIGINT,
# and no stream is left on the server.
add_test(NAME e2e_ctrl_c COMMAND ${GUNTAVEL_E2E_RUN} --seconds 8 --key ctrl-c)
# 60 s while two CPU hogs occupy both cores. Alone, so that it neither slows
# other tests nor is disturbed by them beyond its own hogs.
add_test(NAME e2e_under_load COMMAND ${GUNTAVEL_E2E_RUN} --seconds 60 --key esc --load)

set_tests_properties(e2e_embedded_song_esc e2e_song_and_text_esc e2e_ctrl_c e2e_under_load
  PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 900)
set_tests_properties(e2e_under_load PROPERTIES RUN_SERIAL TRUE)
