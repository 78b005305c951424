/*
 * Starts the script engine and shuts it down again, running no script in between.
 */
#include <gtest/gtest.h>
#include "DT_ScriptEngine.h"
TEST(ScriptSmoke, Starts) { ASSERT_TRUE(InitScriptEngine()); TermScriptEngine(); }
