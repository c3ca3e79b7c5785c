// brevalo-describe: prints the description of the format registry that the
// pages are built with (frontend/src/formats/described.json).
#include <cstdio>
#include <string>

#include "backend/formats/description.h"

int main() {
  const std::string text = brevalo::formats::Describe();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0
                                                                         : 1;
}
