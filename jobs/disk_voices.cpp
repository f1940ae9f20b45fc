/*
 * Gathers voices as waves from disk images, full dumps and voice files, and turns a sound file
 * into the bytes of a voice file. Reading picks a decoder by the file's extension, and every path
 * ends in the same conversion, which also carries along where the voice lay and any problem of its
 * block. Preparing runs the other way: it reads the wave, checks the choices, settles name and
 * marks, encodes, and decodes the result again to learn the stored name.
 */
#include "jobs/disk_voices.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "disk/image_file.h"
#include "host/records.h"
#include "hostapp/sent_voice.h"
#include "jobs/send_wave.h"

namespace jobs {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string FileFrom(const disk::DiskFile& f) { return "file " + std::to_string(f.number) + " \"" + f.name + "\""; }

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  std::error_code ec;
  // Checked before opening, because opening a FIFO could block; a missing path is refused here as
  // well.
  if (!std::filesystem::is_regular_file(path, ec)) throw disk::DiskError("cannot read " + path + ": it is no regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw disk::DiskError("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

Fz1FileKind KindOfFz1File(const std::string& path) {
  // Lowered first, so "KIT.FZF" counts as a full dump too.
  const std::string extension = Lower(std::filesystem::path(path).extension().string());
  if (extension == ".fzf") return Fz1FileKind::kFullDump;
  if (extension == ".fzv") return Fz1FileKind::kVoiceFile;
  return Fz1FileKind::kImage;
}

FoundVoice VoiceOf(const hostapp::VoiceFile& voice, const std::string& from) {
  hostapp::WaveFileContents contents = hostapp::VoiceFileContents(voice);
  return {from, std::move(contents.wave), std::move(contents.facts.blockProblem)};
}

std::vector<FoundVoice> VoicesOfFullDump(const disk::FullDump& dump, const std::string& prefix) {
  std::vector<FoundVoice> voices;
  for (const disk::DumpVoice& v : dump.voices)
    voices.push_back(VoiceOf(v.voice, prefix + "voice " + std::to_string(v.number)));
  return voices;
}

std::vector<FoundVoice> VoicesOfImage(const disk::Image& image) {
  if (!image.IsFz1Disk()) throw disk::DiskError("the image is no FZ-1 disk: " + image.Problems().front());
  std::vector<FoundVoice> voices;
  // Files of other types are skipped without a word.
  for (const disk::DiskFile& f : image.Files()) {
    if (f.type == disk::kVoiceFile) {
      voices.push_back(VoiceOf(hostapp::DecodeVoiceFile(image.FileData(f), FileFrom(f)), FileFrom(f)));
    } else if (f.type == disk::kFullDump) {
      const disk::FullDump dump = disk::ReadFullDump(image.FileData(f), f.counts, FileFrom(f));
      // The prefix makes a place such as file 2 "DRUMS", voice 4.
      for (FoundVoice& v : VoicesOfFullDump(dump, FileFrom(f) + ", ")) voices.push_back(std::move(v));
    }
  }
  return voices;
}

std::vector<FoundVoice> VoicesOfFile(const std::string& path) {
  switch (KindOfFz1File(path)) {
    case Fz1FileKind::kVoiceFile:
      return {VoiceOf(hostapp::DecodeVoiceFile(ReadWhole(path), path), "voice 1")};
    case Fz1FileKind::kFullDump:
      // A dump outside an image has no directory entry to take its counts from, hence nullopt.
      return VoicesOfFullDump(disk::ReadFullDump(ReadWhole(path), std::nullopt, path), "");
    case Fz1FileKind::kImage: break;
  }
  const disk::Image image = disk::ReadImageFile(path);
  // VoicesOfImage makes the same test, but only here can the message name the path.
  if (!image.IsFz1Disk()) throw disk::DiskError("cannot read " + path + ": it is no FZ-1 disk: " + image.Problems().front());
  return VoicesOfImage(image);
}

disk::FileCounts VoiceFileCounts(std::size_t bytes) {
  // Rounds up, then leaves one sector out of the count: two full sectors and one byte make 3
  // sectors and a count of 2. Zero bytes give 0 instead of wrapping round.
  const std::size_t sectors = (bytes + disk::kSectorBytes - 1) / disk::kSectorBytes;
  return {0, 1, static_cast<std::uint16_t>(sectors > 0 ? sectors - 1 : 0)};
}

std::optional<PreparedVoice> PrepareVoiceFile(const std::string& file, const PutChoices& c, std::ostream& warnings,
                                              std::string* why) {
  std::optional<hostapp::Wave> wave = PrepareSendWave(file, c.resample, warnings, why, c.voiceName);
  if (!wave) return std::nullopt;
  if (wave->channels > 1 && !c.channel) {
    *why = file + " is stereo: give --channel left, right or sum (what the voice takes of it)";
    return std::nullopt;
  }
  // Must precede the casts to 16 bits below. With 2 loops a choice of 3 is refused and 0 passes; a
  // negative one turns into a huge unsigned number and is refused as well.
  for (auto [option, choice] : {std::pair{"--sustain", c.sustain}, std::pair{"--release", c.release}}) {
    if (choice && static_cast<std::size_t>(*choice) > wave->loops.size()) {
      *why = std::string(option) + " " + std::to_string(*choice) + ": " + file + " has " +
             std::to_string(wave->loops.size()) + (wave->loops.size() == 1 ? " loop" : " loops") + " (0 is None.)";
      return std::nullopt;
    }
  }
  if (c.name) {
    const std::string shown = Fz1VoiceName(*c.name);
    if (shown != *c.name)
      warnings << "fz1: warning: --name " << *c.name << ": the FZ-1 names the voice \"" << shown << "\"\n";
    wave->name = shown;
  }
  // The marks from the backup's table count only when the wave has none of its own. An explicit
  // sustain or release then replaces its mark alone, leaving the other as it was.
  hostapp::LoopMarks marks = wave->marks || !c.marksWithout ? hostapp::DefaultMarks(*wave) : *c.marksWithout;
  if (c.sustain) marks.sustain = static_cast<std::uint16_t>(*c.sustain);
  if (c.release) marks.release = static_cast<std::uint16_t>(*c.release);
  // Set before encoding, since the encoder is given the marks only through the wave.
  wave->marks = marks;
  PreparedVoice prepared;
  // An encoder's refusal becomes a reason in *why, so a caller with many voices can go on to the
  // next.
  try {
    prepared.file = hostapp::EncodeVoiceFile(*wave, file, c.channel.value_or(hostapp::kSendLeft));
  } catch (const std::exception& e) {
    *why = e.what();
    return std::nullopt;
  }
  // The name is read back from the encoded bytes, so the directory entry agrees with what the
  // voice file itself holds.
  const hostapp::Wave written = hostapp::WaveOfVoice(hostapp::DecodeVoiceFile(prepared.file, file).block, {});
  prepared.name = written.name.value_or("");
  prepared.frames = wave->Frames();
  // Going through the rate code gives the rate that the code stands for, not the wave's own
  // figure.
  prepared.rate = hostapp::RateOfCode(hostapp::RateCodeFor(wave->samplesPerSec));
  return prepared;
}

}  // namespace jobs
