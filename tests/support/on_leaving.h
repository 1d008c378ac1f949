// Runs a piece of clean-up when the scope ends, however it ends: an ASSERT
// that returns early among the ways, so that a failure leaves nothing behind
// for the tests after it.
#pragma once

#include <functional>
#include <utility>

namespace velmarin::test {

class OnLeaving {
  public:
    explicit OnLeaving(std::function<void()> clean_up) : clean_up_(std::move(clean_up)) {}
    ~OnLeaving() {
        if (clean_up_) clean_up_();
    }
    OnLeaving(const OnLeaving&) = delete;
    OnLeaving& operator=(const OnLeaving&) = delete;

  private:
    std::function<void()> clean_up_;
};

}  // namespace velmarin::test
