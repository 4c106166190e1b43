// The timer, the base channel and the base callback.
#include <gtest/gtest.h>

#include "../testsupport/TestEnv.h"
#include "Comm.h"
#include "FwlCore.h"
#include "Fwldrdll.h"

namespace {

class ManualClock {
 public:
  ManualClock() { fwl::SetClock([this] { return now; }); }
  ~ManualClock() { fwl::SetClock(nullptr); }
  uint64_t now = 0xFFFFFFFFull - 50;  // just before a 32-bit tick counter would wrap
};

TEST(Timer, ExpiresOncePastItsDeadlineAcrossThe32BitWrap) {
  ManualClock clock;
  fwltest::RecordingConsole console;
  C_Timer t;
  t.Start(100);
  EXPECT_FALSE(t.Expired());
  clock.now += 100;
  EXPECT_FALSE(t.Expired());  // at the deadline: not yet
  clock.now += 1;
  EXPECT_TRUE(t.Expired());
}

TEST(Timer, WithoutTimeOutOnlyAKeyExpiresItAndTheKeyIsConsumed) {
  ManualClock clock;
  fwltest::RecordingConsole console;
  C_Timer t;
  t.Start(0);
  clock.now += 1000000;
  EXPECT_FALSE(t.Expired());
  console.keys = {'x', 'y'};
  EXPECT_TRUE(t.Expired());
  EXPECT_TRUE(t.Expired());
  EXPECT_FALSE(t.Expired());
  EXPECT_TRUE(console.keys.empty());
}

TEST(BaseClasses, DoNothing) {
  C_Comm comm;
  short sent = 77, error = 55;
  uint8_t byte = 1;
  EXPECT_EQ(comm.Send(&byte, 1, &sent, 0), 0);
  EXPECT_EQ(sent, 77);
  EXPECT_FALSE(comm.RcvReady(&error));
  EXPECT_EQ(error, 55);

  C_VT_Xld x;
  unsigned short len = 9;
  int last = 3;
  EXPECT_EQ(x.CallBack(&byte, &len, &last, 0), 0);
  EXPECT_EQ(len, 9);
  EXPECT_EQ(last, 3);
}

TEST(BaseClasses, CopyTakesEveryMember) {
  C_VT_Xld a;
  a.applStartFlag = 1;
  a.reserved1 = 11;
  a.reserved2 = 22;
  a.errorCode = 33;
  C_VT_Xld b(a);
  EXPECT_EQ(b.applStartFlag, 1);
  EXPECT_EQ(b.reserved1, 11);
  EXPECT_EQ(b.reserved2, 22);
  EXPECT_EQ(b.errorCode, 33);
}

}  // namespace
