#include "platform/h264/avc_configuration.hpp"

#include "platform/h264/rbsp.hpp"

namespace tovek {

namespace {

// Profiles whose SPS carries chroma_format_idc and bit depths, and whose
// record therefore ends with them (ISO/IEC 14496-15, 5.3.3.1.2).
bool hasChromaFields(std::uint8_t profile) {
  return profile == 100 || profile == 110 || profile == 122 || profile == 144;
}

void appendSized(std::vector<std::uint8_t>& record, std::span<const std::uint8_t> nal) {
  record.push_back(static_cast<std::uint8_t>(nal.size() >> 8));
  record.push_back(static_cast<std::uint8_t>(nal.size()));
  record.insert(record.end(), nal.begin(), nal.end());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> avcDecoderConfiguration(
    std::span<const std::uint8_t> sps, std::span<const std::uint8_t> pps) {
  if (sps.size() < 4 || pps.empty() || sps.size() > 0xffff || pps.size() > 0xffff) {
    return std::nullopt;
  }
  const std::uint8_t profile = sps[1];
  std::vector<std::uint8_t> record = {
      1,                 // configurationVersion
      profile,           // AVCProfileIndication
      sps[2],            // profile_compatibility
      sps[3],            // AVCLevelIndication
      0xfc | 3,          // lengthSizeMinusOne: 4-byte NAL lengths
      0xe0 | 1,          // one SPS
  };
  appendSized(record, sps);
  record.push_back(1);  // one PPS
  appendSized(record, pps);
  if (!hasChromaFields(profile)) return record;

  RbspReader bits(sps.subspan(4));  // after the NAL header, profile, flags and level
  const auto spsId = bits.unsignedGolomb();
  const auto chromaFormat = bits.unsignedGolomb();
  if (!spsId || !chromaFormat || *chromaFormat > 3) return std::nullopt;
  if (*chromaFormat == 3 && !bits.bits(1)) return std::nullopt;  // separate_colour_plane_flag
  const auto lumaDepth = bits.unsignedGolomb();
  const auto chromaDepth = bits.unsignedGolomb();
  if (!lumaDepth || !chromaDepth || *lumaDepth > 6 || *chromaDepth > 6) return std::nullopt;
  record.push_back(static_cast<std::uint8_t>(0xfc | *chromaFormat));
  record.push_back(static_cast<std::uint8_t>(0xf8 | *lumaDepth));
  record.push_back(static_cast<std::uint8_t>(0xf8 | *chromaDepth));
  record.push_back(0);  // numOfSequenceParameterSetExt
  return record;
}

}  // namespace tovek
