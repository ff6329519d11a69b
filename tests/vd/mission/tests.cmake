# The realm tests of the mission client run on the chat folder's fixture: an event
# context with the frame system, on which the login-server client connects the game server.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/chat/chattest.cpp)
