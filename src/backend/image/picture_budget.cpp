/*
 * Keeps an atomic count of the bytes left: Take subtracts by compare-and-swap, and the move-only
 * Charge adds them back once.
 */
#include "backend/image/picture_budget.h"

#include <utility>

namespace brevalo::image {

PictureBudget::Charge::Charge(Charge&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)) {}

PictureBudget::Charge& PictureBudget::Charge::operator=(
    Charge&& other) noexcept {
  if (this != &other) {
    // Gives back the bytes already held, which overwriting budget_ would lose.
    Release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void PictureBudget::Charge::Release() {
  if (budget_ != nullptr) {
    budget_->left_.fetch_add(bytes_);
    budget_->refused_ = false;
  }
  budget_ = nullptr;
  bytes_ = 0;
}

std::optional<PictureBudget::Charge> PictureBudget::Take(size_t bytes) {
  size_t left = left_.load();
  do {
    // A failed exchange reloads left, so each retry repeats this test and the subtraction never
    // wraps.
    if (left < bytes) {
      refused_ = true;
      return std::nullopt;
    }
  } while (!left_.compare_exchange_weak(left, left - bytes));
  return Charge(this, bytes);
}

}  // namespace brevalo::image
