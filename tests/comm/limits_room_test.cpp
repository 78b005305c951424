// The room unfinished frames take under the process's bound, and the delivery
// backlog that holds a connection's reader: what each takes is given back
// however the frame or value ends.
#include "comm/DT_Sock_Limits.h"
#include "comm/DT_Sock_Wire.h"
#include "core/DT_Status.h"
#include "values/DT_Var.h"

#include "platform/kernel/Kernel.h"
#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using sockwire::FrameReader;

// Feeds the reader the bytes in pieces as large as it asks for.
void Feed(FrameReader& reader, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    int32_t room = 0;
    uint8_t* space = reader.Space(&room);
    ASSERT_NE(space, nullptr);
    const size_t n = std::min(size_t(room), bytes.size() - at);
    std::memcpy(space, bytes.data() + at, n);
    at += n;
    reader.Advance(int32_t(n));
  }
}

// A frame header announcing the length, then `sent` bytes of zeros.
std::vector<uint8_t> Frame(uint32_t payloadLength, size_t sent) {
  std::vector<uint8_t> bytes(8 + sent, 0);
  sockwire::EncodeFrameHeader(sockwire::kKindValue, payloadLength, bytes.data());
  return bytes;
}

TEST(SocketLimits, AnUnfinishedFramesRoomIsGivenBackWhenItIsResetOrDropped) {
  const int64_t before = socklimits::UnfinishedHeld();
  const uint32_t mib = 1u << 20;
  // Each way an unfinished frame can end: reset for the next frame, or the
  // reader goes with its connection.
  for (int way = 0; way < 2; ++way) {
    auto reader = std::make_unique<FrameReader>();
    Feed(*reader, Frame(8 * mib, 3 * mib));
    // The buffer has grown by doubling from 1 MiB to hold 3 MiB.
    EXPECT_EQ(socklimits::UnfinishedHeld() - before, int64_t(4 * mib)) << way;
    if (way == 0)
      reader->Reset();
    else
      reader.reset();
    EXPECT_EQ(socklimits::UnfinishedHeld(), before) << way;
  }
}

TEST(SocketLimits, ACompleteValueLeavesTheRoomOfUnfinishedFrames) {
  const int64_t before = socklimits::UnfinishedHeld();
  Var text;
  text.SetStringW(String(u"a value"));
  Ref<Buffer> framed = sockwire::SerializeForFrame(text);
  ASSERT_TRUE(framed);
  const int32_t n = framed->GetUsedSize() - sockwire::kFrameRoom;
  sockwire::EncodeFrameHeader(sockwire::kKindValue, uint32_t(n), framed->GetData());
  FrameReader reader;
  Feed(reader, std::vector<uint8_t>(framed->GetData(), framed->GetData() + framed->GetUsedSize()));
  ASSERT_EQ(reader.GetState(), FrameReader::StateComplete);
  Var value;
  ASSERT_TRUE(reader.TakeValue(value));
  EXPECT_EQ(value.GetStringW(), String(u"a value"));
  EXPECT_EQ(socklimits::UnfinishedHeld(), before);
}

// The reader holds off at either bound and is woken when the application has
// taken half.
TEST(SocketLimits, TheBacklogHoldsTheReaderAtABoundAndWakesItAtHalf) {
  struct Case {
    int64_t bytes;  // of each value
    int32_t values;  // that reach the bound
  };
  const Case cases[] = {
      {16, socklimits::kBacklogEvents},
      {socklimits::kBacklogBytes / 8, 8},
  };
  for (const Case& c : cases) {
    Ref<socklimits::DeliveryBacklog> backlog = DT_NEW socklimits::DeliveryBacklog();
    for (int32_t i = 0; i < c.values - 1; ++i)
      backlog->Added(c.bytes);
    EXPECT_FALSE(backlog->ShouldPause()) << c.values;
    backlog->Added(c.bytes);
    ASSERT_TRUE(backlog->ShouldPause()) << c.values;
    ASSERT_GE(backlog->ResumeHandle(), 0);
    int delivered = 0;
    while (plat::net::WaitSocket(-1, false, false, backlog->ResumeHandle(), -1, 0) != plat::net::Ready::Stop) {
      backlog->Delivered(c.bytes);
      ++delivered;
      ASSERT_LE(delivered, c.values) << "the reader was never woken";
    }
    EXPECT_EQ(delivered, c.values - c.values / 2) << c.values;
    EXPECT_FALSE(backlog->ShouldPause());
    for (int32_t i = delivered; i < c.values; ++i)
      backlog->Delivered(c.bytes);
    EXPECT_EQ(backlog->GetEvents(), 0);
    EXPECT_EQ(backlog->GetBytes(), 0);
  }
}

// Backlogs of one reader share its resume event: asking a backlog that is
// still full does not clear the wake-up another one has set on reaching half.
TEST(SocketLimits, BacklogsSharingAResumeEventKeepEachOthersWakeUp) {
  Ref<SysEvent> resume = DT_NEW SysEvent(false);
  Ref<socklimits::DeliveryBacklog> a = DT_NEW socklimits::DeliveryBacklog(resume);
  Ref<socklimits::DeliveryBacklog> b = DT_NEW socklimits::DeliveryBacklog(resume);
  const int64_t value = socklimits::kBacklogBytes / 8;
  for (int i = 0; i < 8; ++i) {
    a->Added(value);
    b->Added(value);
  }
  ASSERT_TRUE(a->ShouldPause());
  ASSERT_TRUE(b->ShouldPause());
  EXPECT_EQ(a->ResumeHandle(), resume->GetHandle());
  const auto woken = [&] {
    return plat::net::WaitSocket(-1, false, false, resume->GetHandle(), -1, 0) == plat::net::Ready::Stop;
  };
  EXPECT_FALSE(woken());
  for (int i = 0; i < 4; ++i)
    a->Delivered(value);
  EXPECT_TRUE(woken());
  EXPECT_TRUE(b->ShouldPause());
  EXPECT_TRUE(woken()) << "asking the full backlog cleared the other's wake-up";
  resume->Reset();
  EXPECT_FALSE(a->ShouldPause());
  for (int i = 0; i < 4; ++i)
    b->Delivered(value);
  EXPECT_TRUE(woken());
  for (int i = 0; i < 4; ++i) {
    a->Delivered(value);
    b->Delivered(value);
  }
  EXPECT_EQ(a->GetBytes() + b->GetBytes(), 0);
}

// What waits to be sent: a queue that holds nothing takes any one item, a
// longer one stops at the connection's bound (64 MiB) with an error that
// names it, and what is taken counts in the process until it is given back.
TEST(SocketLimits, ASendQueueTakesOneItemAlwaysAndNoMorePastItsBound) {
  const int64_t mib = int64_t(1) << 20;
  struct Case {
    int64_t held, bytes;
    bool taken;
  };
  const Case cases[] = {
      {0, 100 * mib, true},        // alone, even past the bound
      {63 * mib, mib, true},       // up to the bound
      {63 * mib, mib + 1, false},  // one byte past it
      {mib, 64 * mib, false},
  };
  for (const Case& c : cases) {
    const int64_t before = socklimits::QueuedHeld();
    Status::ClearError();
    EXPECT_EQ(socklimits::TakeQueued(c.held, c.bytes, u"a test queue"), c.taken) << c.held << " " << c.bytes;
    if (c.taken) {
      EXPECT_TRUE(Status::IsOK());
      EXPECT_EQ(socklimits::QueuedHeld(), before + c.bytes);
      socklimits::ReturnQueued(c.bytes);
    } else {
      EXPECT_EQ(String(Status::GetErrorText()),
                String(u"Socket error #10055 (WSAENOBUFS), while attempting to 'queue ") +
                    String(std::to_string(c.bytes).c_str()) + u" bytes to send on a test queue: " +
                    String(std::to_string(c.held).c_str()) + u" bytes wait for its peer (at most 67108864 a connection)'");
    }
    EXPECT_EQ(socklimits::QueuedHeld(), before);
  }
  Status::ClearError();
}

}  // namespace
