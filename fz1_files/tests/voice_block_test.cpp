// The voice block's offsets stand in three headers, each for a reason of its own: the
// driver's voice image (fz1/voice_image.h), the host's FZ-1 files (fz1_files/voice_file.h)
// and the virtual FZ-1 (emulator/voice.h). Every offset and value they share is the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/voice.h"
#include "fz1/voice_image.h"
#include "fz1_files/voice_file.h"
#include "wave/wave.h"

namespace {

namespace driver = fz1::image;
namespace files = hostapp::voice_block;
namespace instrument = emulator::image;

// One field: its place in the driver's image, in the FZ-1's files and in the virtual FZ-1.
struct Field {
  std::string what;
  std::uint64_t driver, files, instrument;
};

std::vector<Field> SharedFields() {
  std::vector<Field> fields = {
      {"block size", driver::kSize, files::kSize, emulator::kImageBytes},
      {"wave start", driver::kSampleStart, files::kWaveStart, instrument::kSampleStart},
      {"wave end", driver::kSampleEnd, files::kWaveEnd, instrument::kSampleEnd},
      {"range start", driver::kRangeStart, files::kRangeStart, instrument::kRangeStart},
      {"range end", driver::kRangeEnd, files::kRangeEnd, instrument::kRangeEnd},
      {"loops", driver::kLoops, files::kLoops, static_cast<std::uint64_t>(emulator::kLoopCount)},
      {"unity note", driver::kUnityNote, files::kUnityNote, instrument::kUnityNote},
      {"rate code", driver::kRateCode, files::kRateCode, instrument::kRateCode},
      {"name", driver::kVoiceName, files::kName, instrument::kVoiceName},
      {"name bytes", driver::kVoiceNameSize, files::kNameBytes, instrument::kVoiceNameLength},
      {"sustain mark", driver::kModeSustain, files::kMarkSustain, instrument::kSustainMode},
      {"release mark", driver::kModeRelease, files::kMarkRelease, instrument::kReleaseMode},
      {"neither mark", driver::kModeNeither, files::kMarkNeither, instrument::kNoMode},
  };
  for (std::uint32_t i = 0; i < driver::kLoops; ++i) {
    const std::string loop = "loop " + std::to_string(i) + " ";
    fields.push_back({loop + "start", driver::LoopStartAt(i), files::LoopStartAt(i), instrument::kLoopStart + 4 * i});
    fields.push_back({loop + "end", driver::LoopEndAt(i), files::LoopEndAt(i), instrument::kLoopEnd + 4 * i});
    fields.push_back({loop + "mark", driver::LoopModeAt(i), files::LoopMarkAt(i), instrument::kLoopMode + 2 * i});
  }
  return fields;
}

TEST(VoiceBlock, TheDriverTheFilesAndTheVirtualFz1AgreeOnEveryOffset) {
  for (const Field& f : SharedFields()) {
    EXPECT_EQ(f.files, f.driver) << f.what << ": the FZ-1's files and the driver's image";
    EXPECT_EQ(f.instrument, f.driver) << f.what << ": the virtual FZ-1 and the driver's image";
  }
  // What the two readers take of a name, and the block a wave keeps.
  EXPECT_EQ(files::kNameRead, driver::kReceivedNameMax);
  EXPECT_EQ(std::tuple_size_v<hostapp::VoiceParameterBlock>, files::kSize);
  EXPECT_EQ(std::tuple_size_v<fz1::VoiceImage>, files::kSize);
  // The rate codes: each side's code for each of the FZ-1's rates.
  const struct {
    std::uint32_t rate;
    std::uint8_t driver, instrument;
  } rates[] = {{36000, driver::kRate36000, instrument::k36000Hz},
               {18000, driver::kRate18000, instrument::k18000Hz},
               {9000, driver::kRate9000, instrument::k9000Hz}};
  for (const auto& r : rates) {
    EXPECT_EQ(hostapp::RateCodeFor(r.rate), r.driver) << r.rate;
    EXPECT_EQ(r.instrument, r.driver) << r.rate;
  }
}

}  // namespace
