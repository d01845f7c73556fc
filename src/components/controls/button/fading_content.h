#pragma once

namespace zarizo {

// Content of a ZarizoButton that draws itself at half opacity while the
// button is disabled. Any other content is faded through an opacity effect,
// which renders it into a pixmap of its own at every paint.
class FadingContent {
public:
  virtual void setFaded(bool faded) = 0;

protected:
  ~FadingContent() = default;
};

} // namespace zarizo
