// The one fixture for tests of the kit's running state: every part of it
// (kit_state.h lists them) started afresh before each test and after it,
// so nothing a test leaves behind reaches the next one run in the same
// process, and a new part of the state is covered without a change here.
#pragma once

#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

class KitStateTest : public ::testing::Test {
  protected:
    void SetUp() override { kit_reset(); }
    void TearDown() override { kit_reset(); }
};
