# The guild client's messages are fed through the message layer as the character client's
# are (tests/vd/char/charfeed.cpp); its realm tests connect to the game server on the
# chat tests' fixture (tests/vd/chat/chattest.cpp: the frame system, the login-server
# client and the program's archive).
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/char/charfeed.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/vd/chat/chattest.cpp)
