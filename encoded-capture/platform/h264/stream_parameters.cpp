/*
 * Extracts from an SPS and a PPS the values a slice header depends on, and refuses streams that
 * use features outside the supported set. streamParameters runs readSps and then readPps, each on
 * its own reader, and both fill one result that is returned only if neither fails. Codes vary in
 * length, so even unwanted fields must be read, in order, to reach the next.
 */
#include "platform/h264/stream_parameters.hpp"

#include "platform/h264/rbsp.hpp"

namespace tovek {

namespace {

// Profiles whose SPS carries chroma format, bit depths and scaling lists.
bool hasChromaFields(std::uint32_t profile) {
  for (const std::uint32_t high : {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u}) {
    if (profile == high) return true;
  }
  return false;
}

bool readSps(RbspReader& bits, StreamParameters& parameters) {
  const auto profile = bits.bits(8);
  if (!profile || !bits.bits(16) || !bits.unsignedGolomb()) return false;  // flags, level, id
  if (hasChromaFields(*profile)) {
    const auto chromaFormat = bits.unsignedGolomb();
    if (!chromaFormat || *chromaFormat > 3) return false;
    // An empty optional also compares unequal to 0, so a payload that ends here is refused along
    // with a set flag; the other comparisons with a literal work the same way.
    if (*chromaFormat == 3 && bits.bits(1) != 0u) return false;  // separate colour planes
    parameters.chroma = *chromaFormat != 0;
    if (!bits.unsignedGolomb() || !bits.unsignedGolomb() || !bits.bits(1)) return false;  // depths, bypass
    // Scaling lists would put further fields of varying length here, which this reader does not
    // parse.
    if (bits.bits(1) != 0u) return false;  // scaling matrices
  }
  const auto log2MaxFrameNumMinus4 = bits.unsignedGolomb();
  if (!log2MaxFrameNumMinus4 || *log2MaxFrameNumMinus4 > 12) return false;
  parameters.log2MaxFrameNum = static_cast<int>(*log2MaxFrameNumMinus4) + 4;
  // With type 2 neither the SPS nor the slice header carries further picture order fields.
  if (bits.unsignedGolomb() != 2u) return false;  // picture order count type
  if (!bits.unsignedGolomb() || !bits.bits(1)) return false;  // reference frames, gaps
  const auto widthMinus1 = bits.unsignedGolomb();
  const auto heightMinus1 = bits.unsignedGolomb();
  // The limit of 1024 macroblocks a side keeps the product below within 32 bits.
  if (!widthMinus1 || !heightMinus1 || *widthMinus1 > 1023 || *heightMinus1 > 1023) return false;
  if (bits.bits(1) != 1u) return false;  // frames only
  // For example, 119 and 67 give 120 * 68 = 8160 macroblocks, a frame of 1920 × 1088.
  parameters.macroblocks = (*widthMinus1 + 1) * (*heightMinus1 + 1);
  return true;
}

bool readPps(RbspReader& bits, StreamParameters& parameters) {
  const auto ppsId = bits.unsignedGolomb();
  if (!ppsId || !bits.unsignedGolomb()) return false;
  parameters.ppsId = *ppsId;
  const auto cabac = bits.bits(1);
  if (!cabac || !bits.bits(1)) return false;  // field picture order
  parameters.cabac = *cabac == 1;
  if (bits.unsignedGolomb() != 0u) return false;  // slice groups
  if (!bits.unsignedGolomb() || !bits.unsignedGolomb()) return false;  // default reference counts
  const auto weighted = bits.bits(1);
  if (!weighted || !bits.bits(2)) return false;
  parameters.weightedPrediction = *weighted == 1;
  const auto initialQpMinus26 = bits.signedGolomb();
  // Keeps initialQp within 0..51.
  if (!initialQpMinus26 || *initialQpMinus26 < -26 || *initialQpMinus26 > 25) return false;
  parameters.initialQp = 26 + *initialQpMinus26;
  if (!bits.signedGolomb() || !bits.signedGolomb()) return false;  // qs, chroma offset
  const auto deblocking = bits.bits(1);
  const auto constrainedIntra = bits.bits(1);
  const auto redundant = bits.bits(1);
  if (!deblocking || !constrainedIntra || !redundant) return false;
  parameters.deblockingControl = *deblocking == 1;
  parameters.redundantPictureCount = *redundant == 1;
  return true;
}

}  // namespace

std::optional<StreamParameters> streamParameters(std::span<const std::uint8_t> sps,
                                                 std::span<const std::uint8_t> pps) {
  // Skipping the header byte below needs at least one byte in each span.
  if (sps.empty() || pps.empty()) return std::nullopt;
  StreamParameters parameters;
  RbspReader spsBits(sps.subspan(1));  // after the NAL header
  RbspReader ppsBits(pps.subspan(1));
  if (!readSps(spsBits, parameters) || !readPps(ppsBits, parameters)) return std::nullopt;
  return parameters;
}

}  // namespace tovek
