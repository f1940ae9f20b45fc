// The voice block's fields on a block laid out by hand (tests/fz1_files_by_hand.h): every
// byte of it has a field, each field shows the value its bytes hold as the instrument shows
// it, and a change writes only its own bytes, within the field's limits, or is refused with
// the block as it was.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "jobs/voice_fields.h"
#include "tests/support/fz1_files_by_hand.h"

namespace jobs {
namespace {

// Lays the bytes over the start of a zeroed block. std::copy checks no size, so the bytes must not
// be longer than the block; where they are shorter the rest stays zero.
hostapp::VoiceParameterBlock BlockOf(const by_hand::Bytes& bytes) {
  hostapp::VoiceParameterBlock block{};
  std::copy(bytes.begin(), bytes.end(), block.begin());
  return block;
}

// A voice of 4000 samples at word 1000 of a dump's memory, two loops, a sustain on loop 2.
hostapp::VoiceParameterBlock HandBlock() {
  // The range and the loops are word addresses in the dump, counted from 0 and not from the
  // voice's start, while the fields show frames from waveStart: rangeStart 1100 shows as 1100 -
  // 1000 = 100. The sustain loop counts from 0, so 1 shows as loop 2, and an endLoop of 8 shows as
  // "all".
  by_hand::Voice v{.name = "STRINGS", .waveStart = 1000, .waveEnd = 5000, .rangeStart = 1100, .rangeEnd = 4900,
                   .rateCode = 1, .note = 57, .sustain = 1, .endLoop = 8,
                   .loops = {{1200, 1800}, {2000, 4000}}, .times = {100, 0}};
  by_hand::Bytes b = by_hand::Block(v);
  // Loop starts lie from byte 20, four bytes to a loop, and the fourth is the fine value. This is
  // byte 27, and 0x2A shows as 42.
  b[20 + 4 * 1 + 3] = 0x2A;                 // loop 2's fine
  // Loop ends lie the same way from byte 52, and the fourth byte holds the skip flag: byte 55
  // here, byte 59 for loop 2, which is left at "trace".
  b[52 + 4 * 0 + 3] = 0x80;                 // loop 1 skips
  // The offset is a signed 16-bit number of 256 to the semitone: 0xFF80 is -128, and -128 / 256 =
  // -0.50.
  by_hand::Put16(b, 116, 0xFF80);           // pitch offset -128: half a semitone down
  // Steps are stored from 0 and shown from 1.
  b[120] = 2;                               // the amplifier sustains on step 3
  b[122 + 1] = 0xC0;                        // its rate 2 falls
  b[165] = 80;
  b[174] = 96;
  b[175] = 36;
  return BlockOf(b);
}

// Only bytes 0 to 189 are asked for: the name's twelve bytes from 178 end at 189. A field added or
// moved so that one of them is left out fails here with the byte's number.
TEST(VoiceFields, EveryByteOfTheBlockHasAField) {
  std::set<std::uint32_t> covered;
  std::set<std::string> names;
  for (const VoiceField& f : VoiceFields()) {
    // A name has to be unique because FieldNamed finds a field by nothing else; a second field of
    // the same name could not be reached.
    EXPECT_TRUE(names.insert(f.name).second) << f.name << " twice";
    for (std::uint32_t k = 0; k < f.bytes; ++k) covered.insert(f.at + k);
    // Addresses are compared, not contents: FieldNamed has to point into the very table
    // VoiceFields gives, so that table must outlive the call and not be built anew each time.
    EXPECT_EQ(FieldNamed(f.name), &f);
  }
  for (std::uint32_t k = 0; k < 190; ++k) EXPECT_TRUE(covered.count(k)) << "byte " << k << " has no field";
  EXPECT_EQ(FieldNamed("no-such-field"), nullptr);
}

// Checks both texts of a field: the value, in the form a user types, and the display beside it,
// which is empty where the value says it all.
TEST(VoiceFields, EachFieldShowsItsBytesAsTheInstrumentShowsThem) {
  const hostapp::VoiceParameterBlock b = HandBlock();
  // Worked from HandBlock: wave-end shows its address 5000 and the length 5000 - 1000 = 4000
  // frames; a loop time of 100 shows as 1600 ms, 16 ms a unit. Loop 3 is not given by hand, and is
  // expected at the range's end, 4900 - 1000 = 3900. Note 57 is A3, so 60 is C4, 36 is C2 and 96
  // is C7.
  const struct {
    const char* field;
    const char* value;
    const char* display;
  } shown[] = {
      {"wave-start", "1000", ""},
      {"wave-end", "5000", "4000 frames"},
      {"range-start", "100", "word address 1100"},
      {"range-end", "3900", "word address 4900"},
      {"playback-mode", "0x101D", ""},
      {"sustain-loop", "2", ""},
      {"end-loop", "all", ""},
      {"loop-1-start", "200", "word address 1200"},
      {"loop-1-end", "800", "word address 1800"},
      {"loop-1-skip", "skip", ""},
      {"loop-2-fine", "42", ""},
      {"loop-2-start", "1000", "word address 2000"},
      {"loop-2-skip", "trace", ""},
      {"loop-3-start", "3900", "word address 4900"},
      {"loop-1-time", "100", "1600 ms"},
      {"loop-2-time", "0", "the sustain mark"},
      {"pitch-offset", "-128", "-0.50 semitones"},
      {"amp-env-sustain", "3", ""},
      {"amp-env-rate-2", "192", "falling"},
      {"amp-env-rate-1", "0", "rising"},
      {"follow-1", "80", ""},
      {"highest-key", "C7", "96"},
      {"lowest-key", "C2", "36"},
      {"unity-note", "A3", "57"},
      {"rate", "18000", "rate code 1"},
      {"name", "STRINGS", ""},
  };
  for (const auto& s : shown) {
    const VoiceField* f = FieldNamed(s.field);
    // A misspelt name in the table must end the test here, since the next lines dereference the
    // pointer.
    ASSERT_NE(f, nullptr) << s.field;
    EXPECT_EQ(ValueOf(*f, b), s.value) << s.field;
    EXPECT_EQ(DisplayOf(*f, b), s.display) << s.field;
  }
}

// SetField gives nothing when it has written the value and the reason when it refuses. The first
// table covers writes, the second refusals.
TEST(VoiceFields, ASetWritesOnlyItsOwnBytesWithinItsLimitsOrIsRefused) {
  // Words are low byte first: range-end 4000 is word 5000, 0x1388, so byte 12 is 0x88 and byte 13
  // is 0x13. A loop time of 1024 is taken though 1023 is refused below. "012" is decimal 12, not
  // octal. PAD names bytes 181 to 184 because blanks must cover the INGS of STRINGS.
  const struct {
    const char* field;
    const char* value;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes;  // the bytes it changes, and to what
  } good[] = {
      {"rate", "9000", {{177, 2}}},
      {"unity-note", "c#4", {{176, 61}}},
      {"lowest-key", "24", {{175, 24}}},
      {"amp-env-sustain", "8", {{120, 7}}},
      {"sustain-loop", "none", {{18, 8}}},
      {"end-loop", "2", {{19, 1}}},
      {"loop-1-time", "1024", {{100, 0x00}, {101, 0x04}}},
      {"loop-1-crossfade", "1023", {{84, 0xFF}, {85, 0x03}}},
      {"loop-2-start", "1500", {{24, 0xC4}, {25, 0x09}}},  // word 2500; the fine byte stays
      {"loop-2-skip", "skip", {{59, 0x80}}},
      {"loop-1-fine", "7", {{23, 7}}},
      {"range-end", "4000", {{12, 0x88}, {13, 0x13}}},
      {"pitch-offset", "-32768", {{116, 0x00}, {117, 0x80}}},
      {"playback-mode", "0x01D7", {{16, 0xD7}, {17, 0x01}}},
      {"playback-mode", "19", {{16, 19}, {17, 0}}},
      {"filter", "255", {{118, 255}}},
      {"follow-9", "012", {{173, 12}}},
      {"name", "PAD", {{181, ' '}, {182, ' '}, {183, ' '}, {184, ' '}, {178, 'P'}, {179, 'A'}, {180, 'D'}}},
  };
  for (const auto& g : good) {
    SCOPED_TRACE(std::string(g.field) + " " + g.value);
    // A fresh block for each row, so that no row depends on what an earlier one wrote.
    hostapp::VoiceParameterBlock b = HandBlock();
    const hostapp::VoiceParameterBlock before = b;
    const std::optional<std::string> why = SetField(*FieldNamed(g.field), b, g.value);
    ASSERT_FALSE(why) << *why;
    // A byte not listed must equal the one before the set, so a write that spills into a
    // neighbouring field fails with that byte's number.
    std::map<std::uint32_t, std::uint8_t> expected(g.bytes.begin(), g.bytes.end());
    for (std::uint32_t k = 0; k < b.size(); ++k) {
      const auto e = expected.find(k);
      EXPECT_EQ(b[k], e != expected.end() ? e->second : before[k]) << "byte " << k;
    }
  }
  // Most rows sit just past a limit: 128 for a key, 1024 for a crossfade, 4001 in a voice of 4000
  // frames, 13 characters for a name. The rest have the wrong form, such as a sign or a fraction
  // where a plain number is wanted.
  const struct {
    const char* field;
    const char* value;
    const char* why;
  } bad[] = {
      {"rate", "44100", "rate is 36000, 18000 or 9000, not \"44100\""},
      {"amp-env-sustain", "9", "1 to 8"},
      {"amp-env-end", "0", "1 to 8"},
      {"unity-note", "H2", "a key"},
      {"highest-key", "128", "a key"},
      {"loop-1-time", "1023", "1 to 1022"},
      {"loop-1-crossfade", "1024", "0 to 1023"},
      {"name", "THIRTEEN CHAR", "up to 12"},
      {"name", "TAB\tNAME", "up to 12 printable"},
      {"loop-1-end", "4001", "0 to the voice's 4000 frames"},
      {"pitch-offset", "32768", "-32768 to 32767"},
      {"playback-mode", "0x10000", "0x0000 to 0xFFFF"},
      {"filter", "+5", "0 to 255"},
      {"filter", "-1", "0 to 255"},
      {"filter", "2.5", "0 to 255"},
      {"sustain-loop", "all", "or none"},
      {"loop-2-skip", "1", "skip or trace"},
      {"wave-start", "0", "moves with the voice's samples"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    hostapp::VoiceParameterBlock b = HandBlock();
    const std::optional<std::string> why = SetField(*FieldNamed(c.field), b, c.value);
    ASSERT_TRUE(why);
    // Only a piece of the reason is looked for, so the wording around it may change but the limits
    // it names may not.
    EXPECT_NE(why->find(c.why), std::string::npos) << *why;
    EXPECT_EQ(b, HandBlock()) << "the block as it was";
  }
}

}  // namespace
}  // namespace jobs
