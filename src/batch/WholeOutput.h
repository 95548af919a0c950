#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "arguments/WavHeaderReader.h"

namespace ratemill {

// The hidden file beside `output` that a converter writes before the result
// is known: ".<output name>.ratemill-part-<process id>-<number>". The name
// says whose it is, so a later run can clear what a crashed one left.
std::string TempOutputName(const std::string& output, std::uint32_t processId, std::size_t number);

// The same in ASCII only, for an output whose name a converter that takes
// narrow arguments could not open: ".ratemill-part-<tag>-<process id>-<number>",
// where the tag (eight hexadecimal digits) is made from the output's name,
// so that leftovers are still known by the output they were for.
std::string AsciiTempOutputName(const std::string& output, std::uint32_t processId, std::size_t number);

// The name beside the temporary output `tempOutput` under which a source
// whose own name the converter cannot open is handed over: the temporary
// output's name + "-source". It is ASCII when `tempOutput` is.
std::string StandInSourceName(const std::string& tempOutput);

// True when `name` (a bare file name) is a temporary file of ours for the
// output named `outputName`, from any run: a temporary output in either
// form, or a source handed to the converter beside one (a stand-in for a
// name it cannot open, or a source prepared for it).
bool IsTempOutputOf(const std::string& name, const std::string& outputName);

// The output name whose temporary file of ours `name` is, from any run;
// empty when it is none. `IsTempOutputOf(name, TempOutputTarget(name))`
// holds for every temporary name, so a folder's names can be sorted by
// their outputs in one pass instead of being compared with every output.
std::string TempOutputTarget(const std::string& name);

// True when `name` has the form of `AsciiTempOutputName` (or a stand-in
// beside one), whose output only `IsTempOutputOf` can tell.
bool IsAsciiTempName(const std::string& name);

// The rate, bits and channels of the WAV file at `path`, from the fmt chunk of its
// RIFF/WAVE header; empty when it is no regular file or its header cannot be
// read (cut short, no fmt chunk near the start, a rate or bits of 0). One
// read of the file's head.
std::optional<TWavFormat> ReadOutputFormat(const std::string& path);

// True when the file at `path` is a regular file that begins with a readable
// RIFF/WAVE header: what a converter that did its work leaves behind.
bool HasWavHeader(const std::string& path);

// True when the file at `path` is a whole WAV file: a readable header, and a
// data chunk whose samples all stand in the file (the size its header
// declares). A converter that was stopped halfway leaves
// a file that fails here; a run asked to skip existing outputs converts
// such a source again.
bool IsCompleteOutput(const std::string& path);

}  // namespace ratemill
