# Turns the song, the letter text and the lyric words into C++ arrays. Run
# as a script:
#   cmake -DSONG=... -DTEXT=... -DWORDS=... -DOUT=... -P embed.cmake
function(bytes_as_array file name out_var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" body "${body}")
  set(${out_var} "const std::uint8_t ${name}[] = {\n${body}0};\nconst std::int32_t ${name}Size = ${size};\n" PARENT_SCOPE)
endfunction()

bytes_as_array(${SONG} embeddedSong song_array)
bytes_as_array(${TEXT} embeddedText text_array)
bytes_as_array(${WORDS} embeddedWords words_array)
file(WRITE ${OUT}.tmp "// Generated from data/ at build time; do not edit.\n#include \"data/embedded.h\"\n\n${song_array}\n${text_array}\n${words_array}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
