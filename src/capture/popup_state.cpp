#include "capture/popup_state.hpp"

namespace sv::capture {

std::string_view popup_origin_word(PopupOrigin o) {
  switch (o) {
    case PopupOrigin::Clipboard:
      return "clipboard";
    case PopupOrigin::Screen:
      return "screen";
    case PopupOrigin::Selection:
      break;
  }
  return "selection";
}

Json popup_payload_json(const PopupPayload& p) {
  Json j = Json::object();
  j["origin"] = popup_origin_word(p.origin);
  j["text"] = p.text ? Json(*p.text) : Json(nullptr);
  j["error"] = p.error ? Json(*p.error) : Json(nullptr);
  return j;
}

}  // namespace sv::capture
