// SFZ text written by hand: what each region inherits from <global>, <master> and <group>
// and what a new header forgets, values that hold spaces, comments, #define and #include,
// default_path and backslashes; text that is no SFZ, or more than its bounds, refused with
// its line; and the text the writer lays out.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fz1_files/sfz.h"

namespace disk {
namespace {

// Parses text as if it were the file /lib/grand.sfz, with a map from full path to text in place of
// the disk. The path given here supplies both the folder that includes are looked up in and the
// name that error messages carry. A path that is not in the map throws SfzError, so a failed
// include reaches the tests as a refusal like the others.
SfzFile Parse(const std::string& text, std::map<std::string, std::string> files = {}) {
  return ParseSfz(text, "/lib/grand.sfz", [files](const std::filesystem::path& p) {
    const auto f = files.find(p.string());
    if (f == files.end()) throw SfzError("cannot read " + p.string() + ": no such file");
    return f->second;
  });
}

TEST(Sfz, RegionsTakeWhatTheyStandUnderAndANewHeaderForgetsItsOwn) {
  const SfzFile f = Parse(R"(// a grand piano
<control> default_path=Samples\Grand\   note_offset=0
#define $LOUD 100
<global> volume=-3 /* quieter
   everywhere */ ampeg_release=0.5
<group> group_label=Soft hivel=$LOUD
<region> sample=Grand C4.wav lokey=c4 hikey=d#4 pitch_keycenter=60
<region>sample=Grand E4.wav key=64 // the last one soft
<master> tune=5
<group> lovel=101
<region> sample=loud\Grand C4.wav lokey=60 hikey=63 volume=0
<curve> v000=0
<region> sample=x.wav <region> sample=y.wav lokey=1
)");
  ASSERT_EQ(f.regions.size(), 5u);
  const SfzRegion& soft = f.regions[0];
  // The sample value runs over its space up to the next name=value, loses no part of the name, and
  // is joined to default_path with its backslashes turned into slashes.
  EXPECT_EQ(soft.samplePath, "Samples/Grand/Grand C4.wav");
  EXPECT_EQ(soft.Value("lokey"), "c4");
  EXPECT_EQ(soft.Value("hikey"), "d#4");
  EXPECT_EQ(soft.Value("hivel"), "100") << "a #define";
  EXPECT_EQ(soft.Value("volume"), "-3");
  EXPECT_EQ(soft.Value("ampeg_release"), "0.5") << "past a comment of two lines";
  // The <master> that sets tune comes later in the text, and a header reaches only the regions
  // after it.
  EXPECT_EQ(soft.Value("tune"), std::nullopt);
  // Groups are numbered from 1, so group 1 is f.groups[0].
  EXPECT_EQ(soft.group, 1);
  EXPECT_EQ(soft.line, 7);
  EXPECT_EQ(f.regions[1].samplePath, "Samples/Grand/Grand E4.wav");
  EXPECT_EQ(f.regions[1].Value("key"), "64");
  const SfzRegion& loud = f.regions[2];
  EXPECT_EQ(loud.samplePath, "Samples/Grand/loud/Grand C4.wav");
  EXPECT_EQ(loud.Value("volume"), "0") << "its own over the global's";
  EXPECT_EQ(loud.Value("tune"), "5");
  EXPECT_EQ(loud.Value("hivel"), std::nullopt) << "a new group forgets the last one's";
  EXPECT_EQ(loud.Value("lovel"), "101");
  EXPECT_EQ(loud.group, 2);
  // The value also ends at a header on the same line, and default_path still holds after the
  // skipped <curve>.
  EXPECT_EQ(f.regions[3].samplePath, "Samples/Grand/x.wav") << "two regions on a line";
  EXPECT_EQ(f.regions[4].Value("lokey"), "1");
  ASSERT_EQ(f.groups.size(), 2u);
  EXPECT_EQ(f.groups[0].label, "Soft");
  // An ignored header is listed once by itself, without its opcodes: v000 does not appear.
  EXPECT_EQ(f.ignored, (std::vector<std::string>{"<control> note_offset", "<curve>"}));
}

TEST(Sfz, AnIncludedFileStandsInPlaceOfItsLine) {
  // The nested include is written in /lib/parts/keys.sfz yet names parts/more.sfz, and it is found
  // at /lib/parts/more.sfz: paths count from the main file's folder, not from that of the
  // including file.
  const SfzFile f = Parse("<group> lovel=1\n#include \"parts/keys.sfz\"\n<region> sample=c.wav\n",
                          {{"/lib/parts/keys.sfz", "<region> sample=a.wav\n#include \"parts/more.sfz\"\n"},
                           {"/lib/parts/more.sfz", "<region> sample=b.wav hikey=10\n"}});
  ASSERT_EQ(f.regions.size(), 3u);
  EXPECT_EQ(f.regions[0].samplePath, "a.wav");
  EXPECT_EQ(f.regions[0].Value("lovel"), "1");
  EXPECT_EQ(f.regions[0].line, 2) << "the line of the #include";
  EXPECT_EQ(f.regions[1].Value("hikey"), "10");
  EXPECT_EQ(f.regions[2].line, 3);
}

TEST(Sfz, TextThatIsNoSfzIsRefusedWithItsLine) {
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"<region> sample=a.wav\n<region sample=b.wav\n", "grand.sfz line 2: the header \"<region sample=b.wav\" is not closed"},
      {"<region>\n lokey 60\n", "grand.sfz line 2: \"lokey\" is no opcode (name=value)"},
      {"lokey=60\n<region>\n", "grand.sfz line 1: the opcode lokey=60 stands before any header"},
      {"#include \"loop.sfz\"\n", "more than 16 deep"},
      {"#include \"gone.sfz\"\n", "cannot read /lib/gone.sfz"},
      {"#define NAME 1\n", "defines no $NAME"},
  };
  for (const auto& c : cases) {
    try {
      // Each case gets loop.sfz, which includes itself and so runs into the depth bound; gone.sfz
      // is left out of the map so that reading it fails.
      Parse(c.text, {{"/lib/loop.sfz", "#include \"loop.sfz\"\n"}});
      ADD_FAILURE() << c.text << " was taken";
    } catch (const SfzError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

TEST(Sfz, NoTextCostsMoreThanItsBoundsWhateverItsDefinesAndIncludesDo) {
  // The text is only about 81 KB, but 40000 uses of a 1000-byte define would expand to 40000000
  // bytes, past the bound of 33554432.
  std::string grown = "#define $A " + std::string(1000, 'x') + "\n<region> sample=";
  for (int k = 0; k < 40000; ++k) grown += "$A";
  std::string regions;
  for (int k = 0; k <= 4096; ++k) regions += "<region> sample=a.wav\n";
  std::string inherited = "<global>";
  // Each region inherits 300 opcodes, and 4000 regions make 1200000, past 1048576. The region
  // count stays below 4096 so that the other bound is not met first.
  for (int k = 0; k < 300; ++k) inherited += " o" + std::to_string(k) + "=1";
  inherited += "\n";
  for (int k = 0; k < 4000; ++k) inherited += "<region>\n";
  const struct {
    std::string text;
    const char* why;
  } cases[] = {{grown, "the text grows past 33554432 bytes"},
               {regions, "grand.sfz line 4097: more than 4096 regions"},
               {inherited, "more than 1048576 opcodes"}};
  for (const auto& c : cases) {
    try {
      Parse(c.text);
      ADD_FAILURE() << c.why << ": taken";
    } catch (const SfzError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

TEST(Sfz, TheWriterLaysOutOneHeaderALineTheSampleLast) {
  const std::string text =
      SfzText({"made by fz1"}, {{"bank 1 \"PIANO\"", {{"lochan", "1"}, {"hichan", "1"}},
                                 {{{"lokey", "0"}, {"hikey", "59"}, {"sample", "01 PIANO C3.wav"}},
                                  {{"lokey", "60"}, {"sample", "02 PIANO.wav"}}}}});
  EXPECT_EQ(text,
            "// made by fz1\n"
            "\n"
            "// bank 1 \"PIANO\"\n"
            "<group> lochan=1 hichan=1\n"
            "<region> lokey=0 hikey=59 sample=01 PIANO C3.wav\n"
            "<region> lokey=60 sample=02 PIANO.wav\n");
  // Reading the text back shows that the parser passes over the comment lines and that a sample
  // name with spaces survives at the end of its line.
  const SfzFile back = Parse(text);
  ASSERT_EQ(back.regions.size(), 2u);
  EXPECT_EQ(back.regions[0].samplePath, "01 PIANO C3.wav");
  EXPECT_EQ(back.regions[0].Value("hikey"), "59");
}

}  // namespace
}  // namespace disk
