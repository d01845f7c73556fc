#pragma once

namespace zarizo {

// The outside services whose credentials the handlers carry.
enum class ApiProvider { google, microsoft, slack };

} // namespace zarizo
