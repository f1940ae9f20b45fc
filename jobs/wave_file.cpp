/*
 * Chooses a file format from a path's extension and passes the wave on to the voice file or the
 * sound file code for it. SavedFormatOf makes the choice for writing, and LeftOutOnSaving and
 * EncodeWaveFile both go by it, so the warning and the bytes agree. Both save functions encode
 * first and commit to an OutputFile afterwards; they differ in how the output is written.
 */
#include "jobs/wave_file.h"

#include <filesystem>

#include "fz1_files/voice_file.h"
#include "wave/output_file.h"
#include "wave/saved_format.h"

namespace jobs {

namespace {

// The sound format of a format that is one.
hostapp::SoundFormat SoundFormatOf(SavedFormat format) {
  // A voice file has no sound format and would come out as WAV, so LeftOutOnSaving deals with it
  // before calling here.
  switch (format) {
    case SavedFormat::kAiff: return hostapp::SoundFormat::kAiff;
    case SavedFormat::kFlac: return hostapp::SoundFormat::kFlac;
    default: return hostapp::SoundFormat::kWav;
  }
}

}  // namespace

SavedFormat SavedFormatOf(const std::string& path) {
  if (hostapp::IsVoiceFileName(path)) return SavedFormat::kVoiceFile;
  if (const std::optional<hostapp::SoundFormat> sound = hostapp::SoundFormatOf(path)) {
    switch (*sound) {
      case hostapp::SoundFormat::kAiff: return SavedFormat::kAiff;
      case hostapp::SoundFormat::kFlac: return SavedFormat::kFlac;
      case hostapp::SoundFormat::kWav: return SavedFormat::kWav;
    }
  }
  throw JobError(JobError::Kind::kBadRequest,
                 "cannot write " + path + ": " + std::filesystem::path(path).extension().string() +
                     " is no format written here; the name's extension chooses WAV (.wav), AIFF (.aif, .aiff), FLAC "
                     "(.flac) or an FZ-1 voice file (.fzv)");
}

std::string LeftOutOnSaving(const hostapp::Wave& wave, const std::string& path) {
  SavedFormat format;
  try {
    format = SavedFormatOf(path);
  } catch (const JobError&) {
    return "";
  }
  if (format == SavedFormat::kVoiceFile) return hostapp::LeftOutOfVoiceFile(wave);
  return hostapp::WhatTheFormatKeeps(SoundFormatOf(format), wave).leftOut;
}

hostapp::WaveFileContents ReadWaveFile(const std::string& path) {
  return TakenUp(JobError::Kind::kUnusable, [&] {
    // Any name but a voice file's goes to the sound reader, so an extension that SavedFormatOf
    // refuses to write is still tried for reading.
    return hostapp::IsVoiceFileName(path) ? hostapp::ReadVoiceFile(path) : hostapp::ReadSoundFile(path);
  });
}

hostapp::WaveFileContents ReadWaveStream(std::istream& in, const std::string& name) {
  return TakenUp(JobError::Kind::kUnusable, [&] { return hostapp::ReadSoundStream(in, name); });
}

hostapp::Wave LoadWaveFile(const std::string& path) { return ReadWaveFile(path).wave; }

std::vector<std::uint8_t> EncodeWaveFile(const hostapp::Wave& wave, const std::string& path) {
  // Stands outside TakenUp so that a refused name keeps its kind, bad request, and is not turned
  // into a failed write.
  const SavedFormat format = SavedFormatOf(path);
  return TakenUp(JobError::Kind::kFailed, [&] {
    return format == SavedFormat::kVoiceFile ? hostapp::EncodeVoiceFile(wave, path) : hostapp::EncodeSoundFile(wave, path);
  });
}

// The bytes are made before the output is opened, so a wave that cannot be written leaves
// nothing behind.
void SaveWaveFile(const std::string& path, const hostapp::Wave& wave) {
  const std::vector<std::uint8_t> bytes = EncodeWaveFile(wave, path);
  TakenUp(JobError::Kind::kFailed, [&] { hostapp::OutputFile(path).Commit(bytes); });
}

// As in SaveWaveFile, a wave that cannot be encoded throws before the folder is touched.
void SaveWaveFileInFolder(const std::string& path, const hostapp::Wave& wave) {
  const std::vector<std::uint8_t> bytes = EncodeWaveFile(wave, path);
  TakenUp(JobError::Kind::kFailed, [&] {
    hostapp::OutputFile(path, {}, hostapp::OutputFile::Written::kAsFolderEntry).Commit(bytes);
  });
}

}  // namespace jobs
