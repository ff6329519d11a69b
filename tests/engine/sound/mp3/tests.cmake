# The sound corpus: made once per build under the build folder by native tools (sox,
# espeak-ng, lame, shineenc, and mpg123 for the references), before the decoder's tests run.
set(VD_MP3_CORPUS_DIR ${CMAKE_BINARY_DIR}/mp3corpus)
add_test(NAME engine/sound/mp3/corpus
         COMMAND ${VD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/engine/sound/mp3/make_corpus.py ${VD_MP3_CORPUS_DIR})
set_tests_properties(engine/sound/mp3/corpus PROPERTIES FIXTURES_SETUP mp3corpus TIMEOUT 300)
string(REPLACE "/" "\\" corpusWin "Z:${VD_MP3_CORPUS_DIR}")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED mp3corpus)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_MP3_CORPUS=${corpusWin}")
