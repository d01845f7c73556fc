#pragma once

// The emoji table the build generates (scripts/gen-emoji-table).

#include <cstddef>

namespace zarizo::emoji_table {

struct Row {
  const char *character;  // UTF-8
  const char *codePoints; // "1f44d-1f3fb"
  const char *name;       // "thumbs up: light skin tone"
  const char *shortNames; // comma separated, Slack's first
  const char *tags;       // comma separated
  int group;              // in Unicode order; -1: none
  int order;              // across the whole catalogue; -1: none
  int tone;               // 1 to 5 on a skin-tone variant, else 0 (-1: mixed tones)
  int base;               // row of the emoji a variant belongs to, else -1
};

extern const Row kRows[];
extern const std::size_t kRowCount;

} // namespace zarizo::emoji_table
