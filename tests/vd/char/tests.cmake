# The realm tests of the character messages run on the login-server client's fixture.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/net/cli/netclitest.cpp)
