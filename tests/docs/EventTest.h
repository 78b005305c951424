// A fixture for document tests that need the event system: events start on
// this thread before each test, and what is still queued is delivered before
// they stop.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "system/DT_Event.h"

class DocEventTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitEvents();
    SetMainThreadId();
    Status::ClearError();
  }
  void TearDown() override {
    DispatchQueuedEvents();
    TermEvents();
  }
  static Ref<Document> Parse(const char* text) {
    Ref<Document> doc = Document::Create();
    EXPECT_TRUE(doc->ParseBytes(text, strlen(text)));
    return doc;
  }
};

// DocEventTest with a repository running for each test.
class DocRepositoryTest : public DocEventTest {
protected:
  void SetUp() override {
    DocEventTest::SetUp();
    Repository::Init();
  }
  void TearDown() override {
    Repository::Term();
    DocEventTest::TearDown();
  }
};
