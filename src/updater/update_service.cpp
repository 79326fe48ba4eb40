#include "updater/update_service.hpp"

#include "core/app.hpp"

namespace sv::updater {

namespace {

class EmptySlot final : public PendingUpdateSlot {
 public:
  std::optional<std::string> version() const override { return std::nullopt; }
};

}  // namespace

void start_update_check(app::App&) {}

std::shared_ptr<PendingUpdateSlot> new_pending_update_slot() { return std::make_shared<EmptySlot>(); }

std::optional<std::string> pending_update_version(app::App& app) {
  auto slot = app.pending_update();
  if (!slot) return std::nullopt;
  return slot->version();
}

Status install_pending_update(app::App&) { return err("no pending update"); }

}  // namespace sv::updater
