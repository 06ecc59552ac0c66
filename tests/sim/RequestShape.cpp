/*
 * Builds a shape whose count ignores the bytes seen and answers n.
 */
#include "sim/RequestShape.h"

RequestShape RequestShape::Fixed(int n) {
  RequestShape shape;
  shape.count = [n](const uint8_t*, size_t) { return n; };
  return shape;
}
