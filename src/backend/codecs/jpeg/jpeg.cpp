/*
 * Decodes, checks, encodes and rewrites JPEG files with libjpeg, turning its error callbacks into
 * returned errors. The public functions fill a job record on their own frame and pass it to a Run
 * function, which sets the jump target, drives libjpeg and leaves results or an error text in the
 * job; strings and other results are built after it returns. Decoding then converts CMYK, attaches
 * a fitting profile and applies the orientation. Encoding sends either pixels or the project's own
 * trellis-quantised coefficients to libjpeg, and may then recode the finished file with a
 * different scan script to keep the smaller one.
 */
#include "backend/codecs/jpeg/jpeg.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "backend/codecs/jpeg/coefficients.h"
#include "backend/codecs/jpeg/exif.h"
#include "backend/codecs/jpeg/quant_tables.h"
#include "backend/codecs/jpeg/scans.h"
#include "backend/picture/icc.h"
#include "backend/picture/orientation.h"

// libjpeg reports failures by calling error_exit, which must not return. We
// longjmp back to the function that started the work. Those functions (the
// Run* ones below) and the helpers they call keep no C++ objects with
// destructors in their own frames: everything they fill lives in a job
// record owned by the caller.

namespace brevalo::basic::jpeg {
namespace {

using image::Picture;
using image::PixelLayout;

// Progressive streams with more scans than this are refused: each scan makes
// the decoder revisit the whole coefficient buffer, so a crafted file with
// thousands of tiny scans would take minutes.
constexpr int kMaxScans = 1000;

// One per Run function, living on its frame. The callbacks get back to it from cinfo->err, which
// points at `pub`.
struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that cinfo->err can be cast back
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 64];
};

// Copies the text into the manager before jumping, since the caller's buffer may sit on a stack
// frame that the jump discards, as it does in ErrorExit.
[[noreturn]] void Abort(j_common_ptr cinfo, const char* text) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "%s", text);
  std::longjmp(err->jump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  // Raised when a buffer would exceed max_memory_to_use and the library has no temporary storage
  // to fall back on; its own wording would not tell the user that.
  if (cinfo->err->msg_code == JERR_NO_BACKING_STORE) {
    Abort(cinfo, "the picture needs too much memory to decode");
  }
  // format_message requires a buffer of at least JMSG_LENGTH_MAX characters.
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  Abort(cinfo, text);
}

// Warnings that mean the data is cut short or damaged. libjpeg would go on
// and fill the missing part with grey; we refuse the stream instead.
bool IsCorruptData(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      return true;
    default:
      return false;
  }
}

void EmitMessage(j_common_ptr cinfo, int level) {
  // libjpeg passes -1 for a warning and 0 or more for trace output.
  if (level >= 0) return;  // trace messages
  // ErrorExit does not return, so num_warnings counts just the warnings that are tolerated.
  if (IsCorruptData(cinfo->err->msg_code)) ErrorExit(cinfo);
  cinfo->err->num_warnings++;
}

void OutputMessage(j_common_ptr) {}  // never print

// jpeg_std_error fills in the whole table of callbacks, so the replacements must come after it.
// The caller still has to call setjmp on err->jump before a libjpeg call can fail.
void InitErrorManager(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.emit_message = EmitMessage;
  err->pub.output_message = OutputMessage;
  err->message[0] = '\0';
}

// Runs as libjpeg's progress callback, so it can stop a stream in the middle of
// jpeg_start_decompress, where the scans of a progressive file are read. The is_decompressor test
// guards the cast to the decompressor type. Scan 1000 passes, scan 1001 aborts.
void LimitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (cinfo->is_decompressor && d->input_scan_number > kMaxScans) {
    Abort(cinfo, "too many progressive scans");
  }
}

// ---- Decoding ----

struct DecodeJob {
  // A view: the caller's bytes must stay alive until RunDecode returns.
  std::string_view data;
  uint64_t max_bytes = 0;
  bool keep_pixels = true;   // false: validate at 1/8 scale
  bool header_only = false;  // stop after the header and the size check
  // Results.
  Picture picture;
  // Describes what libjpeg delivers, before CmykToRgb reduces four channels to three.
  int decoded_channels = 0;  // 1 grey, 3 RGB, 4 CMYK
  bool inverted_cmyk = false;
  int orientation = 1;
  std::string icc;
  // The same size as ErrorManager::message, so that RunDecode can copy the whole array without
  // measuring it.
  char error[sizeof(ErrorManager::message)] = {};
  bool too_large = false;  // refused for its size
};

// The length is given because the literal contains zero bytes, at which the plain constructor
// would stop.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};

// Needs the APP1 and APP2 markers that RunDecode asks libjpeg to keep before reading the header.
// Without a profile, job->icc stays empty; without EXIF, the orientation stays 1.
void ReadMetadata(j_decompress_ptr cinfo, DecodeJob* job) {
  JOCTET* icc = nullptr;
  unsigned int icc_size = 0;
  if (jpeg_read_icc_profile(cinfo, &icc, &icc_size)) {
    job->icc.assign(reinterpret_cast<const char*>(icc), icc_size);
    // jpeg_read_icc_profile joins the profile's segments in malloc'd memory that the caller owns.
    std::free(icc);
  }
  for (auto m = cinfo->marker_list; m != nullptr; m = m->next) {
    std::string_view payload(reinterpret_cast<const char*>(m->data),
                             m->data_length);
    // APP1 also carries other kinds of metadata, hence the prefix test. The first EXIF segment
    // decides, and later ones are ignored.
    if (m->marker == JPEG_APP0 + 1 && payload.starts_with(kExifHeader)) {
      job->orientation = ExifOrientation(payload);
      break;
    }
  }
}

// Returns false with job->error set on failure. With header_only it stops after the size check;
// otherwise it decodes to the last row, into job->picture or, when validating, into a scratch
// buffer that is overwritten.
bool RunDecode(DecodeJob* job) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress{};
  InitErrorManager(&err);
  cinfo.err = &err.pub;
  // Returns 0 at first; Abort makes it return again with 1. Destroying cinfo there releases the
  // memory libjpeg took from its pools.
  if (setjmp(err.jump)) {
    std::memcpy(job->error, err.message, sizeof job->error);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Set after jpeg_create_decompress, which clears the struct except for a few fields such as err.
  progress.progress_monitor = LimitScans;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(job->data.data()),
               job->data.size());
  // Must precede jpeg_read_header, which discards markers nobody asked for. 0xFFFF covers the
  // longest segment, so none is cut.
  if (job->keep_pixels) {
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  }
  jpeg_read_header(&cinfo, TRUE);

  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo.out_color_space = JCS_GRAYSCALE;
      job->decoded_channels = 1;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // libjpeg turns YCCK into CMYK but not CMYK into RGB, so four channels are decoded and
      // DecodeJPEG calls CmykToRgb.
      cinfo.out_color_space = JCS_CMYK;
      job->decoded_channels = 4;
      job->inverted_cmyk = cinfo.saw_Adobe_marker;
      break;
    default:
      cinfo.out_color_space = JCS_EXT_RGB;
      job->decoded_channels = 3;
  }
  // Widened first, as the product can pass 32 bits: 65500 x 65500 x 3 is 12,870,750,000. The full
  // size counts even when validating at 1/8 scale, so validation and decoding refuse the same
  // pictures.
  const uint64_t bytes = uint64_t(cinfo.image_width) * cinfo.image_height *
                         uint64_t(job->decoded_channels);
  if (bytes > job->max_bytes) {
    job->too_large = true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "picture too large: %ux%u would need %llu bytes decoded, "
                  "more than the limit of %llu",
                  cinfo.image_width, cinfo.image_height,
                  static_cast<unsigned long long>(bytes),
                  static_cast<unsigned long long>(job->max_bytes));
    Abort(reinterpret_cast<j_common_ptr>(&cinfo), text);
  }
  if (job->header_only) {
    // A success return has to destroy cinfo itself; the jump path above does so only for failures.
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  // Coefficient buffers of progressive streams need up to about twice the
  // decoded size; beyond that libjpeg refuses instead of allocating.
  cinfo.mem->max_memory_to_use =
      long(std::min<uint64_t>(job->max_bytes * 3 + (16 << 20), LONG_MAX));

  if (job->keep_pixels) {
    ReadMetadata(&cinfo, job);
  } else {
    // Shrinking to 1/8 makes the transform and output cheap, while the whole entropy-coded stream
    // is still read, so damaged data is still found.
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
  }
  jpeg_start_decompress(&cinfo);

  // Output sizes are taken after jpeg_start_decompress, when the scale and colour space chosen
  // above have been applied.
  const size_t stride = size_t(cinfo.output_width) * cinfo.output_components;
  JSAMPROW rows[16];
  // The library's preferred number of rows per call, held to 1..16 because `rows` has 16 entries.
  const int batch = std::clamp(cinfo.rec_outbuf_height, 1, 16);
  JSAMPARRAY scratch = nullptr;
  if (job->keep_pixels) {
    job->picture.width = int(cinfo.output_width);
    job->picture.height = int(cinfo.output_height);
    // The pixels live in the job, so a longjmp out of the loop below skips no destructor; the
    // caller frees them.
    job->picture.pixels.resize(stride * cinfo.output_height);
  } else {
    // Taken from libjpeg's image pool, which is released with cinfo on both the normal and the
    // error path.
    scratch = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                         JPOOL_IMAGE, JDIMENSION(stride),
                                         JDIMENSION(batch));
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    // Trims the last batch: with 10 rows and a batch of 4, the reads ask for 4, 4 and 2, so no
    // pointer runs past the pixels.
    const int want =
        std::min<int>(batch, cinfo.output_height - cinfo.output_scanline);
    for (int i = 0; i < want; ++i) {
      rows[i] = job->keep_pixels ? job->picture.pixels.data() +
                                       (cinfo.output_scanline + i) * stride
                                 : scratch[i];
    }
    // Without this a source that delivers no rows would keep the loop running forever.
    if (jpeg_read_scanlines(&cinfo, rows, JDIMENSION(want)) == 0) {
      Abort(reinterpret_cast<j_common_ptr>(&cinfo), "decoding stalled");
    }
  }
  // Reads on to the end-of-image marker, so a file cut off after its last row can still fail here.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Adobe (Photoshop) writes CMYK inverted; others store ink amounts.
void CmykToRgb(Picture* picture, bool inverted) {
  // Works in place from the front: pixel i is read at 4i and written at 3i, so writes do not reach
  // pixels still to be read. The four values are copied out first because the two ranges overlap
  // for the earliest pixels.
  const size_t pixels = size_t(picture->width) * picture->height;
  uint8_t* p = picture->pixels.data();
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* in = p + i * 4;
    uint8_t* out = p + i * 3;
    int c = in[0], m = in[1], y = in[2], k = in[3];
    // From here on the values mean light let through, 255 for no ink, whichever way the file
    // stored them.
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    // Colour times black with rounding: c 200 and k 128 give (25600 + 127) / 255 = 100.
    out[0] = uint8_t((c * k + 127) / 255);
    out[1] = uint8_t((m * k + 127) / 255);
    out[2] = uint8_t((y * k + 127) / 255);
  }
  picture->pixels.resize(pixels * 3);
}

// Builds the error strings outside RunDecode, whose frame a longjmp may leave. A refusal for size
// gets its own kind of error, so callers can tell it from damage.
Status RunDecodeJob(DecodeJob* job) {
  if (job->data.empty()) return Fail("JPEG: the file is empty");
  if (!RunDecode(job)) {
    std::string text = fmt::format("JPEG: {}", job->error);
    return Fail(job->too_large ? image::TooLarge(std::move(text))
                               : Error(std::move(text)));
  }
  return {};
}

// ---- Encoding ----

struct EncodeJob {
  // Borrowed: the picture must outlive RunEncode.
  const Picture* picture = nullptr;
  int quality = 75;
  JpegSettings settings;
  bool write_icc = false;
  unsigned char* buffer = nullptr;  // malloc'd by libjpeg; freed by caller
  unsigned long size = 0;
  char error[sizeof(ErrorManager::message)] = {};
  // Trellis quantisation: where the coefficients go (libjpeg's whole-image
  // arrays, one pointer per block row and component).
  BlockLayout layout;
  // Points into arrays owned by libjpeg, so the entries are dead once RunEncode has destroyed
  // cinfo.
  std::vector<int16_t*> block_rows[3];
};

// Gives QuantisePicture its destination without exposing libjpeg types to it. It holds just a raw
// pointer, so it adds nothing that needs destroying to a frame that may be jumped over.
struct JobRows final : BlockRows {
  EncodeJob* job;
  explicit JobRows(EncodeJob* j) : job(j) {}
  int16_t* Row(int component, int block_row) override {
    return job->block_rows[component][size_t(block_row)];
  }
};

// Exact round(c * a / 255) for 8-bit c and a.
inline uint8_t Premultiply(unsigned c, unsigned a) {
  // Replaces the division by 255 with shifts: c 200 and a 128 give x = 25728, then (25728 + 100)
  // >> 8 = 100. With 255 and 255 the result is exactly 255.
  unsigned x = c * a + 128;
  return uint8_t((x + (x >> 8)) >> 8);
}

// Everything but the pixels: size, colour space, tables, sampling, scans.
void SetUp(j_compress_ptr cinfo, const EncodeJob& job) {
  const Picture& p = *job.picture;
  const bool grey = p.layout == PixelLayout::kGray;
  cinfo->image_width = JDIMENSION(p.width);
  cinfo->image_height = JDIMENSION(p.height);
  // Alpha pictures also declare three components, because their colours are multiplied by alpha
  // before libjpeg sees them.
  cinfo->input_components = grey ? 1 : 3;
  cinfo->in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGB;
  // Picks its defaults from in_color_space, so that must be set first, and it resets tables,
  // sampling and scans, so the choices below must follow it.
  jpeg_set_defaults(cinfo);
  const JpegSettings& s = job.settings;
  // An index outside the table list falls back to table 0 instead of failing.
  const QuantTablePair& tables =
      QuantTable(s.quant_table >= 0 && size_t(s.quant_table) < kQuantTableCount
                     ? size_t(s.quant_table)
                     : 0);
  // Turns quality into a percentage of the base table: 50 gives 100 and 75 gives 50. The TRUE
  // arguments keep the scaled steps within 1..255, as baseline JPEG requires.
  const int scale = jpeg_quality_scaling(job.quality);
  jpeg_add_quant_table(cinfo, 0, tables.luma.data(), scale, TRUE);
  jpeg_add_quant_table(cinfo, 1, tables.chroma.data(), scale, TRUE);
  if (!grey) {
    // Factors are relative to the largest: luma 2x2 against chroma 1x1 stores one chroma sample
    // for four luma samples, while 1x1 throughout keeps full resolution.
    const int luma = s.subsample_chroma ? 2 : 1;
    cinfo->comp_info[0].h_samp_factor = cinfo->comp_info[0].v_samp_factor =
        luma;
    for (int c = 1; c < 3; ++c) {
      cinfo->comp_info[c].h_samp_factor = cinfo->comp_info[c].v_samp_factor = 1;
    }
  }
  cinfo->optimize_coding = s.optimize_coding ? TRUE : FALSE;
  if (s.progressive) jpeg_simple_progression(cinfo);
}

// Must be called after compression has started and before the first row or the finish, as libjpeg
// accepts extra markers only there. WritePixels and WriteCoefficients both keep to that.
void WriteIcc(j_compress_ptr cinfo, const EncodeJob& job) {
  if (!job.write_icc) return;
  const std::string& icc = job.picture->icc_profile;
  jpeg_write_icc_profile(cinfo, reinterpret_cast<const JOCTET*>(icc.data()),
                         unsigned(icc.size()));
}

// Pixels through libjpeg's own colour conversion, DCT and rounding.
void WritePixels(j_compress_ptr cinfo, const EncodeJob& job) {
  const Picture& p = *job.picture;
  const bool alpha = p.layout == PixelLayout::kRGBA;
  jpeg_start_compress(cinfo, TRUE);
  WriteIcc(cinfo, job);
  JSAMPARRAY scratch = nullptr;
  if (alpha) {
    // One RGB row from libjpeg's pool, reused for the whole picture. A std::vector here would be
    // skipped by a longjmp.
    scratch =
        (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                    JPOOL_IMAGE, JDIMENSION(p.width) * 3, 1);
  }
  // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
  while (cinfo->next_scanline < cinfo->image_height) {
    const uint8_t* src = p.row(int(cinfo->next_scanline));
    JSAMPROW row;
    if (alpha) {
      row = scratch[0];
      for (int x = 0; x < p.width; ++x) {
        const uint8_t* in = src + x * 4;
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = Premultiply(in[c], in[3]);
      }
    } else {
      // libjpeg's type is not const, but it only reads input rows, so the picture's own row is
      // passed without a copy.
      row = const_cast<JSAMPROW>(src);
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
}

// Coefficients made by the project (coefficients.h), handed to libjpeg's
// transcoder, which writes them as they are.
void WriteCoefficients(j_compress_ptr cinfo, EncodeJob* job) {
  // Kept in the job, not on this frame, like the row pointers that depend on it.
  BlockLayout& layout = job->layout;
  layout = LayoutOf(*job->picture, job->settings.subsample_chroma);
  jvirt_barray_ptr arrays[3] = {};
  for (int c = 0; c < layout.components; ++c) {
    // Only a request: the memory exists once jpeg_write_coefficients has run, so the rows are
    // fetched after it. Clearing is not asked for (FALSE), because QuantisePicture fills every
    // block of the layout, padding included.
    arrays[c] = (*cinfo->mem->request_virt_barray)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, FALSE,
        JDIMENSION(layout.blocks_wide[c]), JDIMENSION(layout.blocks_high[c]),
        JDIMENSION(cinfo->comp_info[c].v_samp_factor));
  }
  jpeg_write_coefficients(cinfo, arrays);
  WriteIcc(cinfo, *job);
  for (int c = 0; c < layout.components; ++c) {
    for (int r = 0; r < layout.blocks_high[c]; ++r) {
      // The pointers are kept beyond this call, which relies on the arrays staying wholly in
      // memory. TRUE announces that the rows will be written.
      JBLOCKARRAY row = (*cinfo->mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(cinfo), arrays[c], JDIMENSION(r), 1,
          TRUE);
      // Blocks in a row are contiguous, so the address of the first coefficient is enough for
      // QuantisePicture to reach block bx at bx * 64.
      job->block_rows[c].push_back(row[0][0]);
    }
  }
  // Read back from cinfo after scaling, so the coefficients are divided by the same steps that the
  // file will declare. SetUp adds both tables, even for grey.
  uint16_t quant[2][64];
  for (int t = 0; t < 2; ++t) {
    const JQUANT_TBL* table = cinfo->quant_tbl_ptrs[t];
    for (int i = 0; i < 64; ++i) quant[t][i] = table->quantval[i];
  }
  JobRows rows(job);
  // Filling the arrays after jpeg_write_coefficients still works, because libjpeg reads them only
  // in jpeg_finish_compress. This call must therefore come before that one.
  QuantisePicture(*job->picture, layout, quant[0], quant[1], kTrellisLambda,
                  &rows);
}

bool RunEncode(EncodeJob* job) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  InitErrorManager(&err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    std::memcpy(job->error, err.message, sizeof job->error);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // Starting from a null buffer and size 0, libjpeg allocates the output and enlarges it as
  // needed. The caller frees the result.
  jpeg_mem_dest(&cinfo, &job->buffer, &job->size);
  SetUp(&cinfo, *job);
  if (job->settings.trellis) {
    WriteCoefficients(&cinfo, job);
  } else {
    WritePixels(&cinfo, *job);
  }
  // Much of the work may happen here, such as coding the trellis coefficients, so it too runs
  // under the setjmp above.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// ---- Another scan script for the same coefficients ----

struct RescanJob {
  std::string_view jpeg;
  // The script from SplitScript must fit in these 16 entries.
  jpeg_scan_info scans[16] = {};
  int scan_count = 0;
  unsigned char* buffer = nullptr;  // malloc'd by libjpeg; freed by caller
  unsigned long size = 0;
  char error[sizeof(ErrorManager::message)] = {};
};

// Rewrites job->jpeg with job->scans, losslessly: the same coefficients,
// tables and colour profile.
bool RunRescan(RescanJob* job) {
  jpeg_decompress_struct src;
  jpeg_compress_struct dst;
  ErrorManager err;
  InitErrorManager(&err);
  // Both objects share one manager, so a failure in reading or in writing arrives at the same
  // setjmp.
  src.err = &err.pub;
  dst.err = &err.pub;
  // Tells the error path whether dst was created; destroying it earlier would act on an
  // uninitialised struct. Without volatile its value would be indeterminate after the jump.
  volatile bool made_dst = false;  // read after a longjmp
  if (setjmp(err.jump)) {
    std::memcpy(job->error, err.message, sizeof job->error);
    if (made_dst) jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
    return false;
  }
  jpeg_create_decompress(&src);
  jpeg_mem_src(&src, reinterpret_cast<const unsigned char*>(job->jpeg.data()),
               job->jpeg.size());
  // Keeps the profile's segments for the copy loop below; other application data is not carried
  // over.
  jpeg_save_markers(&src, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&src, TRUE);
  // The arrays belong to src, so src has to stay open until dst has been finished.
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);
  jpeg_create_compress(&dst);
  made_dst = true;
  jpeg_mem_dest(&dst, &job->buffer, &job->size);
  jpeg_copy_critical_parameters(&src, &dst);
  // Set after jpeg_copy_critical_parameters, which resets dst to defaults. New scans have other
  // symbol statistics, so the Huffman tables are computed afresh.
  dst.optimize_coding = TRUE;
  dst.scan_info = job->scans;
  dst.num_scans = job->scan_count;
  jpeg_write_coefficients(&dst, coefficients);
  // Must stand between jpeg_write_coefficients and the finish, when libjpeg accepts markers.
  for (auto m = src.marker_list; m != nullptr; m = m->next) {
    jpeg_write_marker(&dst, m->marker, m->data, m->data_length);
  }
  // dst is finished first, since this is when the coefficients held by src are coded.
  jpeg_finish_compress(&dst);
  jpeg_destroy_compress(&dst);
  jpeg_finish_decompress(&src);
  jpeg_destroy_decompress(&src);
  return true;
}

// The smaller of jpeg and the same picture with the split script.
Result<std::string> SmallerScans(std::string jpeg, int components) {
  RescanJob job;
  // A view of the parameter, which must therefore not be moved or changed before RunRescan
  // returns.
  job.jpeg = jpeg;
  for (const Scan& scan : SplitScript(components)) {
    jpeg_scan_info& info = job.scans[job.scan_count++];
    info.comps_in_scan = scan.count;
    for (int c = 0; c < scan.count; ++c) {
      info.component_index[c] = scan.component[c];
    }
    // Ss to Se is the band of coefficients in the scan; Ah and Al are the bit positions of the
    // previous and the current refinement.
    info.Ss = scan.ss;
    info.Se = scan.se;
    info.Ah = scan.ah;
    info.Al = scan.al;
  }
  const bool ok = RunRescan(&job);
  std::string out;
  // At equal size the input is kept.
  if (ok && job.size < jpeg.size()) {
    out.assign(reinterpret_cast<const char*>(job.buffer), job.size);
  }
  // Freed after the copy and before either return, so the failure path does not leak.
  std::free(job.buffer);
  if (!ok) return Fail(fmt::format("JPEG: rewriting the scans: {}", job.error));
  // An empty `out` means the rewrite was not smaller, as a finished JPEG is not empty.
  return out.empty() ? std::move(jpeg) : std::move(out);
}

}  // namespace

bool LooksLikeJPEG(std::string_view bytes) {
  return bytes.starts_with("\xFF\xD8\xFF");
}

Result<Picture> DecodeJPEG(std::string_view data, uint64_t max_bytes) {
  DecodeJob job;
  job.data = data;
  job.max_bytes = max_bytes;
  if (auto status = RunDecodeJob(&job); !status) {
    return std::unexpected(status.error());
  }
  Picture& picture = job.picture;
  picture.layout =
      job.decoded_channels == 1 ? PixelLayout::kGray : PixelLayout::kRGB;
  // Runs before the profile test, which then asks for three channels, and before Orient, which
  // must see the final pixel format.
  if (job.decoded_channels == 4) CmykToRgb(&picture, job.inverted_cmyk);
  if (image::IccProfileFits(job.icc, job.decoded_channels == 1 ? 1 : 3)) {
    picture.icc_profile = std::move(job.icc);
  }
  return image::Orient(std::move(picture), job.orientation);
}

Status ValidateJPEG(std::string_view data, uint64_t max_bytes) {
  DecodeJob job;
  job.data = data;
  job.max_bytes = max_bytes;
  // Reads the whole stream but keeps no pixels; metadata is not collected either.
  job.keep_pixels = false;
  return RunDecodeJob(&job);
}

// `head` may be just the beginning of a file, provided it reaches the first scan. If it ends
// sooner, libjpeg's end-of-data warning becomes an error.
Status CheckJPEGHeader(std::string_view head, uint64_t max_bytes) {
  DecodeJob job;
  job.data = head;
  job.max_bytes = max_bytes;
  job.keep_pixels = false;
  job.header_only = true;
  return RunDecodeJob(&job);
}

Result<std::string> EncodeJPEG(const Picture& picture, int64_t quality,
                               const JpegSettings& settings) {
  if (picture.width <= 0 || picture.height <= 0) {
    return Fail("JPEG: cannot encode an empty picture");
  }
  if (picture.pixels.size() != picture.stride() * size_t(picture.height)) {
    return Fail("JPEG: the picture's pixel buffer does not match its size");
  }
  if (picture.width > JPEG_MAX_DIMENSION ||
      picture.height > JPEG_MAX_DIMENSION) {
    return Fail(image::TooLarge(fmt::format(
        "JPEG: picture too large: {}x{}; the format allows at most {} pixels "
        "in either direction",
        picture.width, picture.height, JPEG_MAX_DIMENSION)));
  }
  EncodeJob job;
  job.picture = &picture;
  // Clamped while still 64 bits wide; narrowing first could turn a huge value into a plausible
  // quality.
  job.quality = int(std::clamp<int64_t>(quality, 1, 100));
  job.settings = settings;
  job.write_icc = image::IccProfileFits(
      picture.icc_profile, picture.layout == PixelLayout::kGray ? 1 : 3);
  const bool ok = RunEncode(&job);
  std::string out;
  if (ok) out.assign(reinterpret_cast<const char*>(job.buffer), job.size);
  // Runs on success and failure alike, after the bytes have been copied out.
  std::free(job.buffer);
  if (!ok) return Fail(fmt::format("JPEG: {}", job.error));
  // The second pass recodes the finished file without touching its coefficients, so it costs time
  // but no quality.
  if (settings.progressive && settings.optimize_scans) {
    return SmallerScans(std::move(out),
                        picture.layout == PixelLayout::kGray ? 1 : 3);
  }
  return out;
}

}  // namespace brevalo::basic::jpeg
