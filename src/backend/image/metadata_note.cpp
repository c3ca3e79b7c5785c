/*
 * Compares the kept metadata blocks with what the target format can hold and words the difference
 * as a short note.
 */
#include "backend/image/metadata_note.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string_view>
#include <vector>

namespace brevalo::image {

std::string NotKept(const formats::Format* target,
                    const basic::meta::Blocks& kept) {
  // Tested before holds.none(), or a target that holds nothing would get a note even with nothing
  // to lose.
  if (target == nullptr || kept.empty()) return "";
  const formats::Holds& holds = target->holds;
  if (holds.none()) return fmt::format("{} holds none", target->label);
  std::vector<std::string_view> lost;
  if (!kept.exif.empty() && !holds.exif) lost.push_back("EXIF");
  if (!kept.xmp.empty() && !holds.xmp) lost.push_back("XMP");
  if (!kept.iptc.empty() && !holds.iptc) lost.push_back("IPTC");
  if (lost.empty()) return "";
  return fmt::format("{} holds no {}", target->label, fmt::join(lost, ", "));
}

}  // namespace brevalo::image
