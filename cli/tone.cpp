/*
 * Writes a generated tone to a sound file, and reports what a given file holds and what a send
 * would make of it. The report goes one of three ways: an instrument's file that is no voice file
 * is handed to the listing, and any other is read as a wave and shown as JSON or as text. Only the
 * text goes on to prepare the wave for sending, as a trial whose refusal is part of the report and
 * not an error. Failures to read a wave are left to the caller.
 */
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "fz1_files/layout.h"
#include "host/records.h"
#include "jobs/bank_table.h"
#include "jobs/send_wave.h"
#include "jobs/tone.h"
#include "jobs/wave_file.h"
#include "wave/resample.h"

namespace cli {

int WriteTone(const ToneOptions& o) {
  const hostapp::Wave wave = jobs::MakeTone({.rate = o.rate, .seconds = o.seconds, .frequency = o.frequency, .name = o.name});
  // The returned format is not used; a throw from here ends the command before the warning is
  // printed or the file written.
  jobs::SavedFormatOf(o.file);
  if (std::string leftOut = jobs::LeftOutOnSaving(wave, o.file); !leftOut.empty())
    std::cerr << "fz1: " << o.file << ": " << leftOut << "\n";
  jobs::SaveWaveFile(o.file, wave);
  std::cout << o.file << ": " << wave.Frames() << " frames of " << o.frequency << " Hz at " << o.rate << " Hz\n";
  return kExitDone;
}

namespace {

// An FZ-1 file that is no voice file by its name or its head: a full dump, a bank or effects
// file, a disk image (which any other name is taken for only when it is an image's size).
bool IsInstrumentFile(const std::string& file) {
  const std::string extension = [&] {
    std::string e = std::filesystem::path(file).extension().string();
    // The cast is needed because tolower is undefined for negative values other than EOF, and a
    // char above 127 can be negative.
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
  }();
  if (extension == ".fzf" || extension == ".fzb" || extension == ".fze" || extension == ".img") return true;
  std::error_code ec;
  // The error_code forms do not throw, so a path that cannot be examined goes on to be read as a
  // wave. A directory or a pipe is ruled out before its size is asked for.
  return std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == disk::kImageBytes;
}

int WaveJson(const std::string& file, const hostapp::WaveFileContents& contents) {
  const hostapp::Wave& wave = contents.wave;
  JsonWriter json;
  json.Object()
      .Field("path", file)
      .Field("container", contents.facts.container)
      .Field("sampleFormat", contents.facts.sampleFormat)
      .Field("channels", wave.channels)
      .Field("rate", wave.samplesPerSec)
      .Field("frames", wave.Frames())
      .Field("framesClaimed", contents.facts.framesClaimed);
  // A missing name, unityNote or marks is written as null, so a reader of the JSON finds the same
  // keys for each wave.
  json.Key("name");
  if (wave.name) json.String(*wave.name);
  else json.Null();
  json.Key("unityNote");
  if (wave.sampler) json.Number(static_cast<std::int64_t>(wave.sampler->unityNote));
  else json.Null();
  json.Key("loops").Array();
  // Empty entries are skipped but the numbers stay those of the entries: with the second of three
  // empty, loops 1 and 3 are written.
  for (std::size_t i = 0; i < wave.loops.size(); ++i)
    if (wave.loops[i].type != host::loop::kTypeEmpty)
      json.Object().Field("loop", i + 1).Field("start", wave.loops[i].start).Field("end", wave.loops[i].end).End();
  json.End();
  json.Key("marks");
  if (wave.marks) json.Object().Field("sustain", wave.marks->sustain).Field("release", wave.marks->release).End();
  else json.Null();
  json.Field("fz1VoiceFile", wave.parameterBlock.has_value()).End();
  std::cout << json.Text();
  return kExitDone;
}

}  // namespace

int ShowInfo(const std::string& given, bool asJson) {
  // "-" is standard input, as a receive's "-" is standard output.
  const bool standardInput = given == "-";
  const std::string file = standardInput ? "standard input" : given;
  // Without this check the read would sit waiting for someone to type a sound file.
  if (standardInput && isatty(STDIN_FILENO))
    return UsageError("cannot read standard input: it is a terminal (pipe a file in: fz1 receive - --voice 1 | fz1 info -)");
  if (!standardInput && IsInstrumentFile(file)) {
    // Handlers are tried in order, so the one for JobError must stay ahead of the general one,
    // which turns what it catches into a usage error.
    try {
      return ListFile(file, false, asJson);
    } catch (const jobs::JobError&) {
      throw;  // said where the command line's dispatch says every job's refusal
    } catch (const std::exception& e) {  // what the FZ-1's files refuse of what is read here
      return UsageError(e.what());
    }
  }
  const hostapp::WaveFileContents contents = standardInput ? jobs::ReadWaveStream(std::cin, file) : jobs::ReadWaveFile(file);
  if (asJson) return WaveJson(file, contents);
  const hostapp::Wave& wave = contents.wave;
  const hostapp::WaveFileFacts& facts = contents.facts;
  std::cout << file << "\n"
            << "  format   " << facts.sampleFormat << ", " << (wave.channels == 1 ? "mono" : "stereo") << ", "
            << wave.samplesPerSec << " Hz (" << facts.container << ")\n"
            << "  length   " << wave.Frames() << " frames";
  if (facts.framesClaimed > facts.framesPresent) std::cout << " (its header claims " << facts.framesClaimed << ")";
  std::cout << "\n  name     " << (wave.name ? jobs::EscapedCell(*wave.name) : "(none)") << "\n";
  if (wave.sampler) std::cout << "  note     " << wave.sampler->unityNote << "\n";
  for (std::size_t i = 0; i < wave.loops.size(); ++i) {
    const hostapp::Loop& l = wave.loops[i];
    std::cout << "  loop " << i + 1 << "   ";
    if (l.type == host::loop::kTypeEmpty) {
      std::cout << "(empty)\n";
    } else {
      std::cout << l.start << " to " << l.end << (l.type == 0 ? ", forward" : ", type " + std::to_string(l.type)) << "\n";
    }
  }
  if (wave.marks) {
    // Marks count loops from 1, which leaves 0 to mean none.
    auto mark = [](std::uint16_t k) { return k == 0 ? std::string("none") : "loop " + std::to_string(k); };
    std::cout << "  marks    sustain " << mark(wave.marks->sustain) << ", release " << mark(wave.marks->release)
              << (wave.parameterBlock ? " (from its parameter block)\n" : " (from its comment)\n");
  }
  if (!facts.marksProblem.empty()) std::cout << "  marks    its comment's FZ-1 marks: " << facts.marksProblem << "\n";
  if (!facts.marksWithoutLoop.empty())
    std::cout << "  marks    its comment's FZ-1 marks: " << facts.marksWithoutLoop << "; the marks are ignored\n";
  if (facts.loopsDropped > 0)
    std::cout << "  loops    " << facts.loopsDropped << " more left out: an FZ-1 voice has " << host::loop::kEntries << "\n";
  if (!facts.blockProblem.empty()) std::cout << "  voice    " << facts.blockProblem << "\n";

  // What a send makes of it, as far as the file alone tells.
  std::cout << "  a send   ";
  // Takes the warnings of the trial. They are not printed; the lines below are worked out from the
  // contents instead.
  std::ostringstream warnings;
  // Declared outside the try to outlive it. The catch returns, so past it this holds a wave and
  // can be dereferenced.
  std::optional<hostapp::Wave> sent;
  try {
    sent = jobs::PrepareSendWave(contents, file, false, warnings);
  } catch (const jobs::JobError& refusal) {  // what a send would refuse is part of the information
    std::cout << "refuses it: " << refusal.what() << "\n";
    return kExitDone;
  }
  if (wave.bitsPerSample == 8) {
    std::cout << "makes its 8-bit samples the FZ-1's 16-bit ones (times 256)";
  } else if (facts.convertedTo16Bits) {
    std::cout << "rounds its " << facts.sampleFormat << " samples to the FZ-1's 16 bits";
  } else {
    std::cout << "takes its 16-bit samples as they are";
  }
  if (wave.channels > 1) std::cout << ";\n           takes one channel: the left, the right or their sum (--channel)";
  // Samples are not converted unless asked: a wave of 44100 Hz played at 36000 lasts 44100 / 36000
  // = 1.225 times as long and sounds lower.
  if (!hostapp::IsFz1Rate(wave.samplesPerSec))
    std::cout << ";\n           plays it at " << hostapp::NearestFz1Rate(wave.samplesPerSec)
              << " Hz, off its pitch, unless --resample converts it";
  // The trial was handed the words "standard input" for a file name, so for a nameless wave the
  // name it prepared is not reported.
  if (standardInput && !wave.name)
    std::cout << ";\n           names the voice after the name of the file it is sent from";
  else
    std::cout << ";\n           names the voice \"" << sent->name.value_or("") << "\"";
  // A restore sends the name that the voice had on the FZ-1 as it was, whatever its bytes.
  if (wave.name && *wave.name != sent->name && wave.name->size() <= jobs::kFz1NameLength)
    std::cout << " (a restore from its backup keeps \"" << jobs::EscapedCell(*wave.name) << "\", as the FZ-1 had it)";
  std::cout << "\n";
  return kExitDone;
}

}  // namespace cli
