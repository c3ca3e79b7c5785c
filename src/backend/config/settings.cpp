#include "backend/config/settings.h"

#include <fmt/format.h>

namespace brevalo::config {

std::string Rect::String() const { return fmt::format("{}x{}", Width, Height); }

void SetDefaultFormatOptions(App& app) {
  app.JpgOption = imagetype::JpgOption::Defaults();
  app.PngOption = imagetype::PngOption::Defaults();
  app.WebpOption = imagetype::WebpOption::Defaults();
  app.GifOption = imagetype::GifOption::Defaults();
  app.Jp2kOption = imagetype::Jp2kOption::Defaults();
  app.TiffOption = imagetype::TiffOption::Defaults();
  app.AvifOption = imagetype::AvifOption::Defaults();
  app.HeifOption = imagetype::HeifOption::Defaults();
  app.JxlOption = imagetype::JxlOption::Defaults();
}

}  // namespace brevalo::config
