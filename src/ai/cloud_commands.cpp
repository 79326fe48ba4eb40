#include "ai/cloud_commands.hpp"

#include <utility>

#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/commands.hpp"
#include "engine/cloud_client.hpp"
#include "engine/provider_request.hpp"

namespace sv::ai {

using engine::AppError;
using engine::CloudClient;
using engine::error_to_json;
using engine::ErrorCode;
using engine::HttpMethod;
using engine::HttpRequest;
using engine::HttpResponse;
using engine::is_success_status;
using engine::read_error_body;
using engine::undecodable_body_error;

namespace {

CloudClient* cloud_of(core::App& app) {
  auto state = app.try_state();
  return state ? state->cloud.get() : nullptr;
}

AppError no_client() { return AppError{ErrorCode::Internal, "the cloud client is not set up"}; }

asio::awaitable<void> get_usage_command(core::App& app, platform::Invocation inv) {
  CloudClient* client = cloud_of(app);
  if (!client) {
    inv.reply.reject(error_to_json(no_client()));
    co_return;
  }
  auto usage = co_await get_usage(*client);
  if (usage) {
    inv.reply.resolve(encode_usage_info(*usage));
  } else {
    inv.reply.reject(error_to_json(usage.error()));
  }
}

asio::awaitable<void> get_device_id_command(core::App& app, platform::Invocation inv) {
  CloudClient* client = cloud_of(app);
  std::optional<std::string> id;
  if (client) id = co_await client->device_id();
  inv.reply.resolve(id ? Json(*id) : Json(nullptr));
}

asio::awaitable<void> warm_up_command(core::App& app, platform::Invocation inv) {
  if (CloudClient* client = cloud_of(app)) co_await warm_up(*client);
  inv.reply.resolve_null();
}

}  // namespace

Result<UsageInfo> decode_usage_info(std::string_view body) {
  SV_TRY_ASSIGN(Json value, parse_json_strict(body));
  if (!value.is_object()) return err("expected an object");
  JsonFields fields(value);
  UsageInfo usage;
  SV_TRY_ASSIGN(usage.used_today, fields.u32("used_today"));
  SV_TRY_ASSIGN(usage.daily_limit, fields.u32("daily_limit"));
  return usage;
}

Json encode_usage_info(const UsageInfo& usage) {
  Json out = Json::object();
  out["used_today"] = usage.used_today;
  out["daily_limit"] = usage.daily_limit;
  return out;
}

asio::awaitable<Result<UsageInfo, AppError>> get_usage(CloudClient& client) {
  SV_CO_TRY_ASSIGN(HttpResponse response, co_await client.send_authorized([&](std::string_view token) {
    return client.authorized_get("/v1/usage", token);
  }));
  if (!is_success_status(response.status())) co_return err(co_await read_error_body(response));
  auto body = co_await response.read_body();
  if (!body) co_return err(undecodable_body_error(body.error().message));
  auto usage = decode_usage_info(*body);
  if (!usage) co_return err(undecodable_body_error(usage.error()));
  co_return *usage;
}

asio::awaitable<void> warm_up(CloudClient& client) {
  HttpRequest request;
  request.method = HttpMethod::Get;
  request.url = client.base_url() + "/v1/health";
  request.timeout = client.request_timeout();
  auto response = co_await client.send(std::move(request));
  // Reading the body to its end hands the connection back to the pool;
  // dropping the response unread would close it.
  if (response) (void)co_await response->read_body();
}

void register_cloud_commands(core::CommandTable& table) {
  table.add_async("get_usage", get_usage_command);
  table.add_async("get_device_id", get_device_id_command);
  table.add_async("warm_up", warm_up_command);
}

}  // namespace sv::ai
