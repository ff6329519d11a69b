// The client loads its preferences before any game connection, and the character
// client's preference messages (182, 224) rely on it. Any seeded stream may come to
// carry them (a message cut short shifts the boundaries of what follows), so the whole
// program starts with them loaded, as the client does.
#include <gtest/gtest.h>
#include "charagents.h"

namespace {

class CPrefsLoaded : public ::testing::Environment {
public:
    void SetUp () override { charagents::LoadPrefsOnce(); }
};

::testing::Environment * const s_prefsLoaded = ::testing::AddGlobalTestEnvironment(new CPrefsLoaded);

} // namespace
