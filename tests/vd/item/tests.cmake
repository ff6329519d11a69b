# The item client's messages are fed through the message layer as the character client's
# are (tests/vd/char/charfeed.cpp); its realm tests connect to the game server on the chat
# folder's fixture (tests/vd/chat/chattest.cpp), an interactive context with the frame
# system. The login-server client's fixture (netclitest.cpp) does not fit in: its program-wide
# background context would run beside every test's own.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/char/charfeed.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/vd/chat/chattest.cpp)
