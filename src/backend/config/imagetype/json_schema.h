// JSON tables of the nine save option records: their rows (option_rows.h)
// are the tables. Every field is always written. Encoding and decoding are
// derived from them (common/json_codec.h).
#pragma once

#include "backend/common/json_codec.h"
#include "backend/config/imagetype/avif_option.h"
#include "backend/config/imagetype/gif_option.h"
#include "backend/config/imagetype/heif_option.h"
#include "backend/config/imagetype/jp2k_option.h"
#include "backend/config/imagetype/jpg_option.h"
#include "backend/config/imagetype/jxl_option.h"
#include "backend/config/imagetype/png_option.h"
#include "backend/config/imagetype/tiff_option.h"
#include "backend/config/imagetype/webp_option.h"

namespace brevalo::json {

template <typename R>
requires requires { imagetype::OptionRows<R>::kRows; }
struct JsonSchema<R> {
  static constexpr std::string_view kName = imagetype::OptionRows<R>::kName;
  static constexpr auto kFields = imagetype::OptionRows<R>::kRows;
};

}  // namespace brevalo::json
