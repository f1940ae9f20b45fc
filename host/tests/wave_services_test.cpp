/*
 * Runs the driver's wave service calls against the host program's own code, then checks what that
 * host logged and handed back. Driver state and host are reached through global accessors, so the
 * fixture starts the library and resets the host before each test.
 */
#include "host/wave_services.h"

#include <gtest/gtest.h>

#include "driver/state.h"
#include "hostapp/host.h"

namespace host {
namespace {

class WaveServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::LibraryStartup();
    hostapp::TheHost().Reset();
  }
};

TEST_F(WaveServicesTest, AllocSideRecordPutsTheSizeInTheWordOfItsType) {
  struct Case {
    std::uint16_t type;
    std::uint16_t size;
  };
  // SizeWordOffset places these three sizes at bytes 48, 50 and 28 of the side request.
  for (Case c : {Case{side::kTypeSampler, 44}, Case{side::kTypeLoops, 192}, Case{side::kTypeName, 7}}) {
    // The log must be empty each round, as the call is looked up at index 0.
    hostapp::TheHost().ClearCalls();
    ASSERT_TRUE(AllocSideRecord(2, c.type, c.size)) << c.type;
    ASSERT_EQ(hostapp::TheHost().Calls().size(), 1u);
    const hostapp::ServiceCall& call = hostapp::TheHost().Calls()[0];
    EXPECT_EQ(call.service, kAllocSideRecord);
    EXPECT_EQ(call.slot, 2);
    EXPECT_EQ(call.word12, c.type);
    EXPECT_EQ(call.requestedSize, c.size) << "the host found the size at the type's own offset";
  }
}

TEST_F(WaveServicesTest, ARefusedRecordIsFalseAndTheRequestsAreReleased) {
  // Counted before both calls, since the refused and the granted one must each free their 68-byte
  // record and 24-byte request.
  int localBlocks = driver::State().dataSegment->LiveLocalBlocks();
  hostapp::TheHost().RefuseSideRecords(side::kTypeName, true);
  EXPECT_FALSE(AllocSideRecord(0, side::kTypeName, 6));
  EXPECT_TRUE(AllocSideRecord(0, side::kTypeSampler, 44));
  EXPECT_EQ(driver::State().dataSegment->LiveLocalBlocks(), localBlocks);
}

TEST_F(WaveServicesTest, ServicesWithABlockOfTheDriversOwn) {
  FarPtr wave = GetWaveDesc(3);
  EXPECT_EQ(wave, hostapp::TheHost().WaveDesc(3));
  SideTables tables = GetSideTables();
  EXPECT_EQ(tables.sizeTable, hostapp::TheHost().SizeTable());
  EXPECT_EQ(tables.recordTable, hostapp::TheHost().RecordTable());
  NotifySlotChanged(1);
  std::vector<std::uint16_t> expected = {kGetWaveDesc, kGetSideTables, kNotifySlotChanged};
  EXPECT_EQ(hostapp::TheHost().Services(), expected);
  EXPECT_EQ(hostapp::TheHost().Calls()[2].slot, 1);
}

}  // namespace
}  // namespace host
