/*
 * Keeps two constant scan scripts and returns a view of one, chosen by component count.
 */
#include "backend/codecs/jpeg/scans.h"

namespace brevalo::basic::jpeg {
namespace {

// Luma's closing scan (ah 1, al 0) refines 1-63 at once, so both first-pass bands must precede it.
constexpr Scan kColour[] = {
    {1, {0}, 0, 0, 0, 0},  {1, {1}, 0, 0, 0, 0},  {1, {2}, 0, 0, 0, 0},
    {1, {0}, 1, 2, 0, 1},  {1, {0}, 3, 63, 0, 1}, {1, {1}, 1, 63, 0, 0},
    {1, {2}, 1, 63, 0, 0}, {1, {0}, 1, 63, 1, 0},
};

constexpr Scan kGrey[] = {
    {1, {0}, 0, 0, 0, 0},
    {1, {0}, 1, 2, 0, 1},
    {1, {0}, 3, 63, 0, 1},
    {1, {0}, 1, 63, 1, 0},
};

}  // namespace

// Any count but 1 gets the colour script, which needs components 0 to 2.
std::span<const Scan> SplitScript(int components) {
  if (components == 1) return kGrey;
  return kColour;
}

}  // namespace brevalo::basic::jpeg
