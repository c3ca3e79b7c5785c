// Owning pointers to libheif's objects, each released by its own function.
// Thread safety: as the objects they hold (one thread at a time each).
#pragma once

#include <libheif/heif.h>

#include <memory>

namespace brevalo::basic::heif {

template <typename T, auto Release>
struct Releaser {
  void operator()(T* p) const { Release(p); }
};

using ContextPtr =
    std::unique_ptr<heif_context, Releaser<heif_context, heif_context_free>>;
using HandlePtr =
    std::unique_ptr<heif_image_handle,
                    Releaser<heif_image_handle, heif_image_handle_release>>;
using ImagePtr =
    std::unique_ptr<heif_image, Releaser<heif_image, heif_image_release>>;
using EncoderPtr =
    std::unique_ptr<heif_encoder, Releaser<heif_encoder, heif_encoder_release>>;
using EncodingOptionsPtr = std::unique_ptr<
    heif_encoding_options,
    Releaser<heif_encoding_options, heif_encoding_options_free>>;
using DecodingOptionsPtr = std::unique_ptr<
    heif_decoding_options,
    Releaser<heif_decoding_options, heif_decoding_options_free>>;
using NclxPtr = std::unique_ptr<
    heif_color_profile_nclx,
    Releaser<heif_color_profile_nclx, heif_nclx_color_profile_free>>;

}  // namespace brevalo::basic::heif
