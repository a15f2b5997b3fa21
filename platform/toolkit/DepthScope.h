#pragma once

namespace platform {

// Counts a nesting depth for the life of a scope, so that a handler can tell that it runs
// inside a change it started itself (a depth above 0) and not react to its own echo.
class DepthScope {
 public:
  explicit DepthScope(int& depth) : depth_(depth) { ++depth_; }
  ~DepthScope() { --depth_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  int& depth_;
};

}  // namespace platform
