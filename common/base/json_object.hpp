#pragma once
// A JSON object written member by member, for the reports of the check.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/untrusted_text.hpp"

namespace varto {

// Members of one object, in the order they are added. Texts go through
// JsonString, so any bytes are safe in them.
class JsonObject {
 public:
  JsonObject& Text(std::string_view name, std::string_view value) {
    return Raw(name, JsonString(value));
  }
  JsonObject& Number(std::string_view name, std::int64_t value) {
    return Raw(name, std::to_string(value));
  }
  JsonObject& Flag(std::string_view name, bool value) {
    return Raw(name, value ? "true" : "false");
  }
  JsonObject& Null(std::string_view name) { return Raw(name, "null"); }
  JsonObject& Raw(std::string_view name, const std::string& json) {
    out_ += out_.size() > 1 ? "," : "";
    out_ += JsonString(name) + ":" + json;
    return *this;
  }
  std::string Close() { return out_ + "}"; }

 private:
  std::string out_ = "{";
};

// `toJson` of each item, as one array.
template <typename Item, typename ToJson>
std::string JsonArray(const std::vector<Item>& items, ToJson toJson) {
  std::string out = "[";
  for (const Item& item : items) {
    if (out.size() > 1) out += ",";
    out += toJson(item);
  }
  return out + "]";
}

}  // namespace varto
