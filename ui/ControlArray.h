#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>

namespace quorrel {

// Element `index` of a control array, its index an int as the form's handlers get it. An index
// outside the array, a negative one too, throws std::out_of_range, as std::array::at does.
template <typename Control, std::size_t N>
Control& ControlAt(const std::array<Control*, N>& controls, int index) {
  if (index < 0)
    throw std::out_of_range("control array index");
  return *controls.at(static_cast<std::size_t>(index));
}

}  // namespace quorrel
