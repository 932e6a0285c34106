/*
 * Checks an MP4 file in two independent ways: by running ffprobe and ffmpeg on it and parsing
 * their text output, and by walking the box structure in its raw bytes. The functions that start a
 * program take a path, while those that walk boxes take bytes already loaded, for instance by
 * readFile. Box offsets are absolute positions in the whole byte string, even for nested boxes, so
 * a box found at any depth can be searched or read without knowing its parent. Nothing is kept
 * between calls.
 */
#include "mp4_probe.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/run_program.hpp"

namespace tovek::testing {

namespace {

ProgramResult tool(const std::string& name, std::vector<std::string> args) {
  return runProgram(installedProgram(name), {.args = std::move(args), .timeoutSeconds = 120});
}

// An empty line gives an empty list, and a comma at the very end adds no empty field: "1000,K__"
// gives "1000" and "K__".
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> list;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) list.push_back(field);
  return list;
}

}  // namespace

Probe probe(const std::string& path) {
  Probe result;
  const auto packets = tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "packet=pts,flags", "-of", "csv=p=0", path});
  result.readable = packets.status == 0;
  result.errors = packets.err;
  std::istringstream lines(packets.out);
  for (std::string line; std::getline(lines, line);) {
    const auto f = fields(line);
    // Blank or short lines carry no pts and flags pair, and f[1] below needs two fields.
    if (f.size() < 2) continue;
    result.packets.push_back({std::stoll(f[0]), f[1].find('K') != std::string::npos});
  }
  // nw=1 leaves out the section markers, so each value arrives as a key=value line whichever
  // section it came from.
  const auto format = tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "stream=time_base:format=duration", "-of", "default=nw=1", path});
  result.errors += format.err;
  std::istringstream entries(format.out);
  for (std::string line; std::getline(entries, line);) {
    if (line.starts_with("time_base=")) result.timeBase = line.substr(10);
    // std::stod would throw on N/A, so an unknown duration leaves durationSeconds at -1.
    if (line.starts_with("duration=") && line != "duration=N/A") result.durationSeconds = std::stod(line.substr(9));
  }
  return result;
}

Decoded decodeAll(const std::string& path) {
  // Every decoded frame, none dropped or repeated to fit a frame rate.
  const auto run = tool("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "framemd5", "-"});
  Decoded decoded{.messages = run.err};
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // framemd5 starts its header lines with '#' and then writes one line for each frame.
    if (!line.empty() && line[0] != '#') ++decoded.frames;
  }
  return decoded;
}

namespace {

// Reading stops at the end of the bytes, so a field cut short gives the value of what is there,
// and one wholly past the end gives 0. The bytes 00 00 01 02 give 258. The cast keeps a byte of
// 0x80 or more from being sign-extended over the higher bits.
std::uint64_t bigEndian(const std::string& bytes, std::uint64_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count && at + i < bytes.size(); ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::vector<Box> boxesBetween(const std::string& bytes, std::uint64_t from, std::uint64_t to) {
  std::vector<Box> boxes;
  for (std::uint64_t at = from; at + 8 <= to;) {
    std::uint64_t size = bigEndian(bytes, at, 4);
    // A 32-bit size of 1 means that the real size is the 64-bit number after the type.
    if (size == 1) size = bigEndian(bytes, at + 8, 8);
    // A size smaller than the header itself, 0 included, ends the walk; with 0 the loop would
    // never advance.
    if (size < 8) break;
    boxes.push_back({bytes.substr(at + 4, 4), at, size});
    at += size;
  }
  return boxes;
}

// Gives the first box of that type, or null. The result points into the given vector and is usable
// only as long as that vector is.
const Box* child(const std::vector<Box>& boxes, const std::string& type) {
  for (const auto& box : boxes) {
    if (box.type == type) return &box;
  }
  return nullptr;
}

}  // namespace

std::vector<Box> topLevelBoxes(const std::string& bytes) { return boxesBetween(bytes, 0, bytes.size()); }

std::vector<std::int64_t> fragmentDurations(const std::string& bytes) {
  std::vector<std::int64_t> durations;
  // Filled when moov is reached, so moov has to come before the fragments that rely on it.
  std::uint64_t trackDefault = 0;  // from moov/mvex/trex
  for (const auto& top : topLevelBoxes(bytes)) {
    const auto inside = boxesBetween(bytes, top.offset + 8, top.offset + top.size);
    if (top.type == "moov") {
      if (const Box* mvex = child(inside, "mvex")) {
        if (const Box* trex = child(boxesBetween(bytes, mvex->offset + 8, mvex->offset + mvex->size), "trex")) {
          trackDefault = bigEndian(bytes, trex->offset + 20, 4);
        }
      }
    }
    if (top.type != "moof") continue;
    const Box* traf = child(inside, "traf");
    if (traf == nullptr) continue;
    const auto parts = boxesBetween(bytes, traf->offset + 8, traf->offset + traf->size);
    const Box* tfhd = child(parts, "tfhd");
    const Box* trun = child(parts, "trun");
    if (tfhd == nullptr || trun == nullptr) continue;
    // tfhd: version and flags, track id, then its optional fields in order.
    std::uint64_t fragmentDefault = trackDefault;
    // The top byte is the version; the mask leaves the 24 bits of flags.
    const std::uint64_t headerFlags = bigEndian(bytes, tfhd->offset + 8, 4) & 0xffffff;
    if (headerFlags & 0x8) {
      // The fixed part ends at 16: 8 bytes of box header, 4 of version and flags, 4 of track id. A
      // base data offset (0x1) takes 8 more bytes and a sample description index (0x2) takes 4, so
      // flags 0xa put the default duration at 20.
      fragmentDefault = bigEndian(bytes, tfhd->offset + 16 + ((headerFlags & 0x1) ? 8 : 0) + ((headerFlags & 0x2) ? 4 : 0), 4);
    }
    // trun: version and flags, sample count, optional data offset and first
    // sample flags, then per sample the fields its flags name.
    const std::uint64_t runFlags = bigEndian(bytes, trun->offset + 8, 4) & 0xffffff;
    const std::uint64_t samples = bigEndian(bytes, trun->offset + 12, 4);
    std::uint64_t at = trun->offset + 16 + ((runFlags & 0x1) ? 4 : 0) + ((runFlags & 0x4) ? 4 : 0);
    // Bits 8 to 11 each add one 4-byte field to a sample's record. Flags 0x701 give 12 bytes:
    // duration, size and sample flags. The duration comes first when present, so it is read at the
    // start of the record.
    const std::uint64_t recordSize = 4 * (((runFlags >> 8) & 1) + ((runFlags >> 9) & 1) + ((runFlags >> 10) & 1) + ((runFlags >> 11) & 1));
    for (std::uint64_t i = 0; i < samples; ++i, at += recordSize) {
      durations.push_back(static_cast<std::int64_t>((runFlags & 0x100) ? bigEndian(bytes, at, 4) : fragmentDefault));
    }
  }
  return durations;
}

// A file that cannot be opened gives an empty string, in which the box walkers find nothing.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tovek::testing
