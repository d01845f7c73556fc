#pragma once

#include <array>

namespace zarizo {

// The kinds of data sources; repositories key their source maps by it.
enum class DatasourceType {
  localStore,
  supabase,
  openai,
  firebase,
  google,
  apple,
  microsoft,
  slack,
  discord
};

inline constexpr std::array<DatasourceType, 8> remoteDatasourceTypes{
    DatasourceType::supabase, DatasourceType::openai,    DatasourceType::firebase, DatasourceType::google,
    DatasourceType::apple,    DatasourceType::microsoft, DatasourceType::slack,    DatasourceType::discord};

} // namespace zarizo
