#include "agent/parse_rules.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "text/ascii.h"
#include "text/visible.h"

namespace agent {
namespace {

// ---- the layout of the policy ----
//
// The whole document is checked against this layout while it streams by, so
// a value of the wrong type fails the read even in fields nobody uses, and no
// tree of the document is ever built.

enum class Kind { object, array, string, integer, boolean, any };

struct Schema;
struct Field {
  std::string_view key;
  const Schema* schema;
};
struct Schema {
  Kind kind;
  std::span<const Field> fields = {};  // object
  const Schema* element = nullptr;     // array
};

constexpr Schema kAny{Kind::any};
constexpr Schema kString{Kind::string};
constexpr Schema kAssetId{Kind::string};  // the one field that is kept
constexpr Schema kInteger{Kind::integer};
constexpr Schema kBoolean{Kind::boolean};
constexpr Schema kAnyList{Kind::array, {}, &kAny};

constexpr Field kPracticeFields[] = {{"practiceId", &kString}, {"practiceName", &kString}, {"practiceType", &kString}};
constexpr Schema kPractice{Kind::object, kPracticeFields};
constexpr Schema kPracticeList{Kind::array, {}, &kPractice};

constexpr Field kTriggerFields[] = {{"triggerId", &kString}, {"triggerName", &kString}, {"triggerType", &kString}};
constexpr Schema kTrigger{Kind::object, kTriggerFields};
constexpr Schema kTriggerList{Kind::array, {}, &kTrigger};

constexpr Field kRuleFields[] = {
    {"assetId", &kAssetId},        {"assetName", &kString},     {"ruleId", &kString},     {"ruleName", &kString},
    {"context", &kString},         {"priority", &kInteger},     {"isCleanup", &kBoolean}, {"parameters", &kAnyList},
    {"practices", &kPracticeList}, {"triggers", &kTriggerList}, {"zoneId", &kString},     {"zoneName", &kString},
};
constexpr Schema kRule{Kind::object, kRuleFields};
constexpr Schema kRuleList{Kind::array, {}, &kRule};

constexpr Field kRulebaseFields[] = {{"rulesConfig", &kRuleList}, {"usersIdentifiers", &kAnyList}};
constexpr Schema kRulebase{Kind::object, kRulebaseFields};

constexpr Field kPolicyFields[] = {{"rulebase", &kRulebase}};
constexpr Schema kPolicy{Kind::object, kPolicyFields};

std::string_view kindName(Kind k) {
  switch (k) {
    case Kind::object: return "an object";
    case Kind::array: return "an array";
    case Kind::string: return "a string";
    case Kind::integer: return "an integer";
    case Kind::boolean: return "a boolean";
    case Kind::any: break;
  }
  return "any value";
}

// ---- key matching ----

// A key with letter case folded away. Besides the ASCII letters, the dotted
// and dotless i and the long s fold onto I and S, so such a key still names
// the field it spells.
std::string foldCase(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (size_t i = 0; i < key.size();) {
    std::string_view rest = key.substr(i);
    unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c < 0x80) {
      out += text::ToUpper(static_cast<char>(c));
      ++i;
    } else if (rest.starts_with("\xc4\xb0") || rest.starts_with("\xc4\xb1")) {
      out += 'I';
      i += 2;
    } else if (rest.starts_with("\xc5\xbf")) {
      out += 'S';
      i += 2;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

// The field a key names: the exact key first, else the one that differs only
// in letter case; none for a key the layout does not know.
const Field* findField(const Schema& object, std::string_view key) {
  for (const Field& f : object.fields) {
    if (f.key == key) return &f;
  }
  const std::string folded = foldCase(key);
  for (const Field& f : object.fields) {
    if (foldCase(f.key) == folded) return &f;
  }
  return nullptr;
}

// ---- the streaming reader ----

using Json = nlohmann::json;

// What a value turned out to be, as far as the layout cares.
enum class Got { null, boolean, integer, bigInteger, fraction, string };

std::string_view gotName(Got g) {
  switch (g) {
    case Got::null: return "null";
    case Got::boolean: return "a boolean";
    case Got::integer: return "an integer";
    case Got::bigInteger: return "an integer beyond the 64-bit range";
    case Got::fraction: return "a number that is not an integer literal";
    case Got::string: return "a string";
  }
  return "a value";
}

bool fits(Got got, Kind want) {
  switch (got) {
    case Got::null: return true;  // leaves the field as it is
    case Got::boolean: return want == Kind::boolean;
    case Got::integer: return want == Kind::integer;
    case Got::bigInteger:
    case Got::fraction: return false;
    case Got::string: return want == Kind::string;
  }
  return false;
}

class PolicyReader final : public nlohmann::json_sax<Json> {
 public:
  std::vector<std::string> ids;
  std::optional<errors::Error> error;

  bool null() override { return scalar(Got::null); }
  bool boolean(bool) override { return scalar(Got::boolean); }
  bool number_integer(number_integer_t) override { return scalar(Got::integer); }
  bool number_unsigned(number_unsigned_t v) override {
    return scalar(v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? Got::integer : Got::bigInteger);
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(Got::fraction); }
  bool string(string_t& val) override {
    const Schema* want = nullptr;
    if (!scalar(Got::string, &want)) return false;
    if (want == &kAssetId) ids[stack_.back().rule] = val;
    return true;
  }
  bool binary(binary_t&) override { return false; }  // JSON text carries none

  bool start_object(std::size_t) override { return open(Kind::object); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Kind::array); }
  bool end_array() override { return close(); }

  bool key(string_t& val) override {
    if (opaque_ == 0) stack_.back().field = findField(*stack_.back().schema, val);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string_view what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (what.starts_with("[json.exception.")) {
      if (size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    // The complaint quotes the policy where it went wrong.
    error = errors::Error::Foreign(text::Visible(what));
    return false;
  }

 private:
  struct Frame {
    const Schema* schema;
    const Field* field = nullptr;  // object: the field the current key names; none when unknown
    std::size_t count = 0;         // array: elements begun so far
    std::size_t rule = 0;          // rule object: its entry in ids
  };
  std::vector<Frame> stack_;
  std::size_t opaque_ = 0;  // depth inside a value that is accepted whatever it holds

  // What the value that begins now must be.
  const Schema* expected() const {
    if (stack_.empty()) return &kPolicy;
    const Frame& top = stack_.back();
    if (top.schema->kind == Kind::object) return top.field != nullptr ? top.field->schema : &kAny;
    return top.schema->element;
  }

  // Counts an element of the enclosing array and returns its position. Each
  // element of the rule list owns one entry of ids; a list read again (a
  // repeated key) reads into the entries it already has.
  std::size_t beginValue() {
    if (stack_.empty() || stack_.back().schema->kind != Kind::array) return 0;
    Frame& top = stack_.back();
    std::size_t at = top.count++;
    if (top.schema == &kRuleList && at == ids.size()) ids.emplace_back();
    return at;
  }

  bool scalar(Got got, const Schema** wanted = nullptr) {
    if (opaque_ > 0) return true;
    const Schema* want = expected();
    beginValue();
    if (wanted != nullptr) *wanted = want;
    if (want->kind == Kind::any || fits(got, want->kind)) return true;
    return mismatch(gotName(got), want->kind);
  }

  bool open(Kind kind) {
    if (opaque_ > 0) {
      ++opaque_;
      return true;
    }
    const Schema* want = expected();
    std::size_t at = beginValue();
    if (want->kind == Kind::any) {
      opaque_ = 1;
      return true;
    }
    if (want->kind != kind) return mismatch(kindName(kind), want->kind);
    stack_.push_back(Frame{want, nullptr, 0, at});
    return true;
  }

  bool close() {
    if (opaque_ > 0) {
      --opaque_;
      return true;
    }
    const Frame& top = stack_.back();
    if (top.schema == &kRuleList) ids.resize(top.count);
    stack_.pop_back();
    return true;
  }

  // Where the current value stands, as in rulebase.rulesConfig[2].priority.
  std::string path() const {
    std::string out;
    for (const Frame& f : stack_) {
      if (f.schema->kind == Kind::array) {
        out += fmt::format("[{}]", f.count - 1);
      } else if (f.field != nullptr) {
        if (!out.empty()) out += '.';
        out += f.field->key;
      }
    }
    return out.empty() ? "the policy" : out;
  }

  bool mismatch(std::string_view got, Kind want) {
    error = errors::Errorf("cannot read {} as {}: {} is required", got, path(), kindName(want));
    return false;
  }
};

// The assetId of every rule, as written.
errors::Result<std::vector<std::string>> readPolicyAssetIds(std::string_view text) {
  PolicyReader reader;
  try {
    if (!Json::sax_parse(text.begin(), text.end(), &reader)) {
      return errors::Fail(reader.error.value_or(errors::Error::Foreign("the rules policy could not be read")));
    }
  } catch (const nlohmann::json::exception& ex) {
    return errors::Fail(errors::Error::Foreign(text::Visible(ex.what())));
  }
  return std::move(reader.ids);
}

}  // namespace

errors::Result<std::vector<std::string>> ParseRules(std::string_view policy) {
  auto ids = readPolicyAssetIds(policy);
  if (!ids) return ids;
  // The agent may write an asset's ID with a closing slash; the tuning
  // service knows it without.
  for (std::string& id : *ids) {
    if (id.ends_with('/')) id.pop_back();
  }
  return ids;
}

}  // namespace agent
