#pragma once

namespace zarizo {

class LaunchAtLoginError;

// The client side of "launch_at_login": asks before it changes, so a call
// that would change nothing sends nothing.
namespace LaunchAtLogin {
// Throws std::runtime_error when the answer is not a boolean.
bool isEnabled();
void enable();
void disable();
} // namespace LaunchAtLogin

} // namespace zarizo
