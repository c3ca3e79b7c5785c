#include "backend/codecs/jpeg/lossless.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
#include <turbojpeg.h>
// clang-format on
#include <fmt/format.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "backend/codecs/jpeg/exif.h"

// libjpeg's error_exit must not return: it longjmps back to the Run*
// function, which keeps no C++ objects with destructors in its own frame.

namespace brevalo::basic::jpeg {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that cinfo->err can be cast back
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Damaged or cut-short data is refused rather than rewritten padded.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      ErrorExit(cinfo);
    default:
      cinfo->err->num_warnings++;
  }
}

void OutputMessage(j_common_ptr) {}

void InitErrors(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.emit_message = EmitMessage;
  err->pub.output_message = OutputMessage;
  err->message[0] = '\0';
}

constexpr std::string_view kExifHeader{"Exif\0\0", 6};

struct Job {
  std::string_view data;
  bool metadata_only = false;  // read the orientation and profile only
  // Results.
  int orientation = 1;
  unsigned char* icc = nullptr;  // malloc'ed by libjpeg
  unsigned int icc_size = 0;
  unsigned char* out[2] = {nullptr, nullptr};  // baseline, progressive
  unsigned long out_size[2] = {0, 0};
  char error[JMSG_LENGTH_MAX] = {};
};

// Writes the coefficients again, baseline (slot 0) and progressive (slot
// 1), both with optimised Huffman tables.
bool RunOptimise(Job* job) {
  jpeg_decompress_struct in;
  jpeg_compress_struct out;
  // One error manager for both: either one's failure lands here.
  ErrorManager err;
  InitErrors(&err);
  in.err = &err.pub;
  out.err = &err.pub;
  jpeg_create_decompress(&in);
  jpeg_create_compress(&out);
  if (setjmp(err.jump)) {
    std::snprintf(job->error, sizeof job->error, "%s", err.message);
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    return false;
  }
  jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(job->data.data()),
               static_cast<unsigned long>(job->data.size()));
  jpeg_save_markers(&in, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&in, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&in, TRUE);
  if (job->icc == nullptr)
    jpeg_read_icc_profile(&in, &job->icc, &job->icc_size);
  for (auto m = in.marker_list; m != nullptr; m = m->next) {
    std::string_view payload(reinterpret_cast<const char*>(m->data),
                             m->data_length);
    if (m->marker == JPEG_APP0 + 1 && payload.starts_with(kExifHeader)) {
      job->orientation = ExifOrientation(payload);
      break;
    }
  }
  if (job->metadata_only) {
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    return true;
  }
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
  for (int slot = 0; slot < 2; ++slot) {
    jpeg_copy_critical_parameters(&in, &out);
    out.optimize_coding = TRUE;
    if (slot == 1) jpeg_simple_progression(&out);
    jpeg_mem_dest(&out, &job->out[slot], &job->out_size[slot]);
    jpeg_write_coefficients(&out, coefficients);
    if (job->icc != nullptr)
      jpeg_write_icc_profile(&out, job->icc, job->icc_size);
    jpeg_finish_compress(&out);
  }
  jpeg_finish_decompress(&in);
  jpeg_destroy_compress(&out);
  jpeg_destroy_decompress(&in);
  return true;
}

void FreeJob(Job* job) {
  std::free(job->icc);
  for (unsigned char* p : job->out) std::free(p);
}

// The transform that turns a picture stored with orientation upright.
TJXOP TurnFor(int orientation) {
  switch (orientation) {
    case 2:
      return TJXOP_HFLIP;
    case 3:
      return TJXOP_ROT180;
    case 4:
      return TJXOP_VFLIP;
    case 5:
      return TJXOP_TRANSPOSE;
    case 6:
      return TJXOP_ROT90;
    case 7:
      return TJXOP_TRANSVERSE;
    case 8:
      return TJXOP_ROT270;
    default:
      return TJXOP_NONE;
  }
}

// The stream turned by op without losing a pixel, or empty when its size
// does not allow that (or TurboJPEG fails).
std::string Turned(std::string_view data, TJXOP op) {
  tjhandle handle = tjInitTransform();
  if (handle == nullptr) return {};
  tjtransform transform{};
  transform.op = op;
  transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::string turned;
  if (tjTransform(handle, reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<unsigned long>(data.size()), 1, &out, &size,
                  &transform, 0) == 0) {
    turned.assign(reinterpret_cast<const char*>(out), size);
  }
  tjFree(out);
  tjDestroy(handle);
  return turned;
}

}  // namespace

Result<Optimised> OptimiseJPEG(std::string_view data, bool turn_upright) {
  if (data.empty()) return Fail("JPEG: the file is empty");
  Optimised result;
  std::string turned;
  Job job;
  if (turn_upright) {
    // The orientation first: a picture to turn is optimised turned.
    job.data = data;
    job.metadata_only = true;
    if (!RunOptimise(&job)) {
      FreeJob(&job);
      return Fail(fmt::format("JPEG: {}", job.error));
    }
    job.metadata_only = false;
    result.orientation = job.orientation;
    if (TurnFor(job.orientation) != TJXOP_NONE) {
      turned = Turned(data, TurnFor(job.orientation));
      result.turned = !turned.empty();
    }
  }
  job.data = result.turned ? std::string_view(turned) : data;
  if (!RunOptimise(&job)) {
    FreeJob(&job);
    return Fail(fmt::format("JPEG: {}", job.error));
  }
  if (!result.turned) result.orientation = job.orientation;
  const int smaller = job.out_size[1] <= job.out_size[0] ? 1 : 0;
  result.bytes.assign(reinterpret_cast<const char*>(job.out[smaller]),
                      job.out_size[smaller]);
  FreeJob(&job);
  return result;
}

std::string OrientationOnlyExif(int orientation) {
  // Big-endian TIFF header, IFD0 at 8 with one entry: tag 0x0112, SHORT,
  // count 1, the value left-justified; no next IFD.
  const char tiff[] = {'M',  'M',
                       0,    42,
                       0,    0,
                       0,    8,  //
                       0,    1,  //
                       0x01, 0x12,
                       0,    3,
                       0,    0,
                       0,    1,  //
                       0,    char(orientation),
                       0,    0,  //
                       0,    0,
                       0,    0};
  return std::string(tiff, sizeof tiff);
}

}  // namespace brevalo::basic::jpeg
