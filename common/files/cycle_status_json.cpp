// The status file's JSON: written with JsonObject, read back by a reader
// that takes exactly that object and nothing else.
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <variant>

#include "common/base/json_object.hpp"
#include "common/base/untrusted_text.hpp"
#include "common/files/cycle_status.hpp"

namespace varto {
namespace {

// Far more than any member of ours: a larger text is not ours.
constexpr std::size_t kMaxTextBytes = 4096;
// A version text is short; an error text is cut at 300 bytes by the writer.
constexpr std::size_t kMaxVersionBytes = 300;

struct Null {};
using Value = std::variant<Null, std::string, std::uint64_t>;

// Why the bytes are not our object; the caller names the file.
class Damage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A member's name as a message quotes it: a foreign one is defused and cut.
std::string Quoted(std::string_view name) { return "\"" + ShortPrintableText(name, 64) + "\""; }

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// One flat object of texts, whole numbers and nulls (RFC 8259, no more).
class FlatObjectReader {
 public:
  explicit FlatObjectReader(std::string_view bytes) : bytes_(bytes) {}

  std::map<std::string, Value> Read() {
    std::map<std::string, Value> members;
    Blanks();
    Expect('{', "it does not begin with an object");
    Blanks();
    if (Peek() == '}') {
      ++at_;
    } else {
      for (;;) {
        Blanks();
        if (Peek() != '"') throw Damage("a member's name is not a text");
        std::string name = Text();
        Blanks();
        Expect(':', "no ':' after member " + Quoted(name));
        Blanks();
        Value value = Member(name);
        if (!members.emplace(name, std::move(value)).second) {
          throw Damage("member " + Quoted(name) + " is there twice");
        }
        Blanks();
        if (Peek() == ',') {
          ++at_;
          continue;
        }
        Expect('}', "no ',' or '}' after member " + Quoted(name));
        break;
      }
    }
    Blanks();
    if (at_ != bytes_.size()) throw Damage("bytes after the object");
    return members;
  }

 private:
  char Peek() const { return at_ < bytes_.size() ? bytes_[at_] : '\0'; }
  bool AtEnd() const { return at_ >= bytes_.size(); }

  void Expect(char c, const std::string& why) {
    if (AtEnd() || bytes_[at_] != c) throw Damage(why);
    ++at_;
  }

  void Blanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
      ++at_;
    }
  }

  Value Member(const std::string& name) {
    const char c = Peek();
    if (c == '"') return Text();
    if (c >= '0' && c <= '9') return Number(name);
    if (bytes_.substr(at_, 4) == "null") {
      at_ += 4;
      return Null{};
    }
    throw Damage("member " + Quoted(name) + " is no text, whole number or null");
  }

  std::uint64_t Number(const std::string& name) {
    const std::size_t begin = at_;
    std::uint64_t value = 0;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
      const auto digit = static_cast<std::uint64_t>(Peek() - '0');
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        throw Damage("member " + Quoted(name) + " is too large");
      }
      value = value * 10 + digit;
      ++at_;
    }
    if (at_ - begin > 1 && bytes_[begin] == '0') {
      throw Damage("member " + Quoted(name) + " has a leading zero");
    }
    if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') {
      throw Damage("member " + Quoted(name) + " is not a whole number");
    }
    return value;
  }

  std::uint32_t Hex4() {
    if (at_ + 4 > bytes_.size()) throw Damage("a cut \\u escape");
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = bytes_[at_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) throw Damage("a bad \\u escape");
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
  }

  std::uint32_t Escaped() {
    const char c = Peek();
    ++at_;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        return static_cast<unsigned char>(c);
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case 'u':
        break;
      default:
        throw Damage("a bad escape in a text");
    }
    const std::uint32_t unit = Hex4();
    if (unit >= 0xDC00 && unit <= 0xDFFF) throw Damage("a lone surrogate in a text");
    if (unit < 0xD800 || unit > 0xDBFF) return unit;
    if (bytes_.substr(at_, 2) != "\\u") throw Damage("a lone surrogate in a text");
    at_ += 2;
    const std::uint32_t low = Hex4();
    if (low < 0xDC00 || low > 0xDFFF) throw Damage("a lone surrogate in a text");
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }

  // A text with its escapes resolved; it must be valid UTF-8 without
  // control characters, as the writer's defused texts are.
  std::string Text() {
    ++at_;  // the quote
    std::string text;
    for (;;) {
      if (AtEnd()) throw Damage("a text without its closing quote");
      const char c = bytes_[at_];
      if (c == '"') {
        ++at_;
        break;
      }
      if (c == '\\') {
        ++at_;
        AppendUtf8(text, Escaped());
      } else {
        text += c;
        ++at_;
      }
      if (text.size() > kMaxTextBytes) throw Damage("a text longer than 4096 bytes");
    }
    if (PrintableText(text) != text) throw Damage("a text with bad UTF-8 or a control character");
    return text;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The members taken one by one; what is left over is foreign.
class Members {
 public:
  explicit Members(std::map<std::string, Value> members) : members_(std::move(members)) {}

  std::string Text(const std::string& name, std::size_t maxBytes) {
    const Value value = Take(name);
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) throw Damage("member " + Quoted(name) + " is not a text");
    if (text->size() > maxBytes) {
      throw Damage("member " + Quoted(name) + " is longer than " + std::to_string(maxBytes) +
                   " bytes");
    }
    return *text;
  }

  std::uint64_t Count(const std::string& name) {
    const Value value = Take(name);
    const auto* number = std::get_if<std::uint64_t>(&value);
    if (number == nullptr) throw Damage("member " + Quoted(name) + " is not a whole number");
    return *number;
  }

  OffsetTime Time(const std::string& name) {
    const auto time = ParseOffsetTimeIso(Text(name, kMaxTextBytes));
    if (!time) throw Damage("member " + Quoted(name) + " is not an ISO 8601 time with its offset");
    return *time;
  }

  std::optional<OffsetTime> TimeOrNull(const std::string& name) {
    const auto found = members_.find(name);
    if (found != members_.end() && std::holds_alternative<Null>(found->second)) {
      members_.erase(found);
      return std::nullopt;
    }
    return Time(name);
  }

  // Every member was taken.
  void RequireNoMore() const {
    if (!members_.empty()) {
      throw Damage("unknown member " + Quoted(members_.begin()->first));
    }
  }

 private:
  Value Take(const std::string& name) {
    const auto found = members_.find(name);
    if (found == members_.end()) throw Damage("member " + Quoted(name) + " is missing");
    Value value = std::move(found->second);
    members_.erase(found);
    return value;
  }

  std::map<std::string, Value> members_;
};

CycleOutcome OutcomeOf(const std::string& text) {
  for (const CycleOutcome outcome :
       {CycleOutcome::Ok, CycleOutcome::Failed, CycleOutcome::Partial}) {
    if (text == CycleOutcomeName(outcome)) return outcome;
  }
  throw Damage(R"(member "outcome" is none of "ok", "failed", "partial")");
}

CycleStatus StatusOf(std::string_view bytes) {
  Members members(FlatObjectReader(bytes).Read());
  CycleStatus status;
  status.direction = members.Text("direction", kMaxTextBytes);
  if (status.direction != "up" && status.direction != "down") {
    throw Damage(R"(member "direction" is neither "up" nor "down")");
  }
  status.start = members.Time("start");
  status.end = members.Time("end");
  status.outcome = OutcomeOf(members.Text("outcome", kMaxTextBytes));
  status.filesMoved = members.Count("filesMoved");
  status.bytesMoved = members.Count("bytesMoved");
  status.filesFailed = members.Count("filesFailed");
  status.failedInARow = members.Count("failedInARow");
  status.lastOkEnd = members.TimeOrNull("lastOkEnd");
  status.firstStart = members.Time("firstStart");
  status.filesMovedTotal = members.Count("filesMovedTotal");
  status.lastError = members.Text("lastError", kMaxStatusErrorBytes);
  status.version = members.Text("version", kMaxVersionBytes);
  const std::uint64_t pid = members.Count("pid");
  if (pid > std::numeric_limits<std::uint32_t>::max()) throw Damage("member \"pid\" is too large");
  status.pid = static_cast<std::uint32_t>(pid);
  members.RequireNoMore();
  // What the writer never writes.
  const bool ok = status.outcome == CycleOutcome::Ok;
  if (ok != (status.failedInARow == 0)) {
    throw Damage("member \"failedInARow\" does not fit the outcome");
  }
  if (ok && !status.lastOkEnd) throw Damage(R"(member "lastOkEnd" is null after an "ok" cycle)");
  return status;
}

std::int64_t Signed(std::uint64_t count) {
  return count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : static_cast<std::int64_t>(count);
}

}  // namespace

std::string CycleStatusJson(const CycleStatus& status) {
  JsonObject object;
  object.Text("direction", status.direction)
      .Text("start", OffsetTimeIso(status.start))
      .Text("end", OffsetTimeIso(status.end))
      .Text("outcome", CycleOutcomeName(status.outcome))
      .Number("filesMoved", Signed(status.filesMoved))
      .Number("bytesMoved", Signed(status.bytesMoved))
      .Number("filesFailed", Signed(status.filesFailed))
      .Number("failedInARow", Signed(status.failedInARow));
  if (status.lastOkEnd) {
    object.Text("lastOkEnd", OffsetTimeIso(*status.lastOkEnd));
  } else {
    object.Null("lastOkEnd");
  }
  return object.Text("firstStart", OffsetTimeIso(status.firstStart))
      .Number("filesMovedTotal", Signed(status.filesMovedTotal))
      .Text("lastError", status.lastError)
      .Text("version", status.version)
      .Number("pid", status.pid)
      .Close();
}

CycleStatus ParseCycleStatus(std::string_view bytes, const std::string& path) {
  try {
    return StatusOf(bytes);
  } catch (const Damage& damage) {
    throw CycleStatusError("Status file " + path + " is damaged: " + damage.what());
  }
}

}  // namespace varto
