#pragma once

#include <string>

#include "batch/OutputLayout.h"
#include "process/RunnerTypes.h"
#include "settings/ConcurrentJobs.h"

namespace ratemill {

// What a run of conversions is asked to do, typed: the window's options and
// the command line's flags both become one of these, and the run reads
// nothing else. `Ratemill.ini` stores it (`LoadRunSettings`,
// `SaveRunSettings`).
struct TRunSettings {
  // The output's rate in Hz; 0 keeps the source's.
  int SampleRate = 0;
  // The output's bits per sample (8, 16, 24, 32); 0 keeps the source's.
  int Bits = 0;
  // The attenuation in dB as the converter takes it ("0", "3", "1.5"); a
  // text, so that what the user typed reaches the converter digit for digit.
  std::string Attenuation = "0";
  bool TwoPass = false;
  bool Normalize = false;
  // The converter's dither type, 0 to 4.
  int Dither = 2;
  // The converter's noise shape (its `--pdf`), 0 to 2; -1 leaves the
  // converter's own default.
  int NoiseShape = -1;
  bool Fast = false;
  // The converter keeps its intermediate data in `TempFileName`.
  bool TempFile = false;
  std::string TempFileName;
  // `ssrc_hp.exe` instead of `ssrc.exe`.
  bool UseHP = false;
  // The old batch way: the converter runs in a terminal of its own through a
  // script, and its output is not captured.
  bool OldBatchWay = false;
  int ConcurrentJobs = DefaultConcurrentJobs();
  // Where the outputs go, with or without a trailing delimiter; empty: beside
  // each source.
  std::string OutputFolder;
  TProcessPriority Priority = TProcessPriority::Normal;
  // Where outputs go below `OutputFolder`.
  TOutputLayout Layout = TOutputLayout::Folder;
  // An output that exists and is whole is kept and its source skipped.
  bool SkipExisting = false;
  // The source's metadata (tags, broadcast and marker chunks, rescaled to
  // the new rate) goes with the output.
  bool CopyMetadata = true;
  // A floating-point source past full scale is attenuated to full scale for
  // the converter instead of being clipped; either way its peak is told.
  bool RaiseFloatAttenuation = false;
};

}  // namespace ratemill
