# The item client's messages are fed through the message layer as the character client's
# are (tests/vd/char/charfeed.cpp); its realm tests run on the login-server client's
# fixture and connect to the game server as the chat tests do (tests/vd/chat/chattest.cpp).
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/char/charfeed.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/vd/net/cli/netclitest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/vd/chat/chattest.cpp)
