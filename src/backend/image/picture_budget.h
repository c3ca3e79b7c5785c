// How much decoded picture memory the intake may keep for the run that
// follows it.
//
// Intake on the built-in route decodes a source while the budget has room
// and keeps the picture for its worker, which then does not decode it
// again; once the budget is spent, sources are checked by their headers
// only and decoded by their workers. Either way a source is decoded once
// (but for the few decoded by intakes that found room and then did not
// fit). A charge is held by the record that keeps the picture and given
// back when the picture goes, so what the pending list holds stays within
// the budget whatever the size of the batch.
//
// Thread safety: every method may be called from any thread; a Charge is
// owned by one record.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

namespace brevalo::image {

class PictureBudget {
 public:
  // Bytes of decoded pictures kept at intake by default: none. Measured on
  // 16 photos (bench/README.md), a budget of one photo a core made JPEG to
  // JPEG 1.3x to 1.9x slower than none: a kept picture costs more in
  // freshly touched memory than the decode it saves, and without one intake
  // reads no more than a header.
  static constexpr size_t kDefaultBytes = 0;
  static size_t DefaultBytes() { return kDefaultBytes; }

  explicit PictureBudget(size_t bytes) : left_(bytes) {}
  PictureBudget(const PictureBudget&) = delete;
  PictureBudget& operator=(const PictureBudget&) = delete;

  // Bytes taken from the budget, given back when the charge ends.
  class Charge {
   public:
    Charge() = default;
    Charge(Charge&& other) noexcept;
    Charge& operator=(Charge&& other) noexcept;
    ~Charge() { Release(); }
    // Gives the bytes back now; a released charge holds nothing.
    void Release();
    size_t bytes() const { return bytes_; }

   private:
    friend class PictureBudget;
    Charge(PictureBudget* budget, size_t bytes)
        : budget_(budget), bytes_(bytes) {}
    PictureBudget* budget_ = nullptr;
    size_t bytes_ = 0;
  };

  // Whether a picture may still fit: something is left, and no picture was
  // refused since the last charge came back (so that once the budget is
  // spent, intake stops decoding pictures only to drop them).
  bool HasRoom() const { return left_.load() > 0 && !refused_.load(); }
  // Takes `bytes` from the budget; nullopt (nothing taken) when fewer are
  // left. The budget must outlive the charge.
  std::optional<Charge> Take(size_t bytes);
  size_t left() const { return left_.load(); }

 private:
  std::atomic<size_t> left_;
  std::atomic<bool> refused_{false};
};

}  // namespace brevalo::image
