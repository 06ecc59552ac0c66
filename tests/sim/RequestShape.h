#pragma once
// How many parameter bytes a request of one letter carries: the simulated
// device frames each request by its letter's shape.
#include <cstddef>
#include <cstdint>
#include <functional>

struct RequestShape {
  // Given the first `have` parameter bytes, the full count; kNeedMore while
  // it cannot be told yet.
  std::function<int(const uint8_t* params, size_t have)> count;
  // The request may also come without parameters: that shorter form is taken
  // when its CRC matches.
  bool mayBeBare = false;

  static constexpr int kNeedMore = -1;
  static RequestShape Fixed(int n);
};
