// Whether x264 may cut to a keyframe where its cost pass sees another scene.
// A jump to another screen (switching applications, a page back at its top)
// is worth a keyframe, which x264 codes finer than the pictures around it;
// coded as a predicted picture it came out coarse and took a second or more
// to refine. But flat content that changes everywhere (full-screen
// animation of flat colours) costs x264's pass about as much predicted as
// drawn anew, and it cut every third picture, each cut throwing away what
// the pictures before had refined. Such a cut comes out no larger than the
// predicted pictures before it, where one to another screen measured 10 to
// 100 times their size: after one, cuts wait for the interval's keyframe.
#pragma once

#include <cstdint>

namespace tovek {

class SceneCuts {
 public:
  bool allowed() const { return !held_; }
  // After each encoded picture: whether the stream asked for a keyframe
  // there, whether it is one, and its size.
  void observe(bool asked, bool keyframe, std::int64_t bits);

 private:
  double predictedBits_ = 0;  // recent predicted pictures' size; 0 unknown
  bool held_ = false;
};

}  // namespace tovek
