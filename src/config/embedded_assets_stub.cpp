// Stands in for the generated table while the tree is built without a front
// end.
#include "config/embedded_assets.hpp"

namespace sv::config {

std::span<const EmbeddedAsset> embedded_assets() { return {}; }

std::span<const std::string_view> embedded_script_hashes() { return {}; }

}  // namespace sv::config
