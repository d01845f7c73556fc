#pragma once

#include <stdexcept>

namespace zarizo {

// A failed encryption or decryption (bad input, wrong key, bad padding).
class CryptoError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace zarizo
