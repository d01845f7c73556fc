#pragma once

#include <QString>

namespace zarizo::AppPaths {

// Where the database and other per-user data live (XDG data home/Zarizo).
QString applicationSupport();
// The user's documents folder (an old database may still lie there).
QString documents();
// The data cache (downloaded images and the like).
QString cache();

} // namespace zarizo::AppPaths
