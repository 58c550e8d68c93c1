#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/parse_rules.h"

namespace {

using Ids = std::vector<std::string>;

// A policy holding the given rule objects.
std::string rules(const std::string& body) { return R"({"rulebase":{"rulesConfig":[)" + body + "]}}"; }

struct PolicyCase {
  std::string policy;
  std::optional<Ids> ids;  // none: the read fails
  std::string errorHas;    // for a failure: a part of the message, if any is worth checking
};

PolicyCase gives(std::string policy, Ids ids) { return {std::move(policy), std::move(ids), ""}; }
PolicyCase fails(std::string policy, std::string errorHas = "") {
  return {std::move(policy), std::nullopt, std::move(errorHas)};
}

TEST(ParseRules, ReadsAssetIdsOrFailsTheWholeRead) {
  const std::string fullRule = R"({"assetId":"a1/","assetName":"n","ruleId":"r","ruleName":"rn","context":"c",
      "priority":3,"isCleanup":true,"parameters":[1,"x",null,{"k":[]},[true]],
      "practices":[{"practiceId":"p","practiceName":"pn","practiceType":"WebApplication"},null],
      "triggers":[{"triggerId":"t","triggerName":"tn","triggerType":"log"}],"zoneId":"z","zoneName":"zn"})";
  const std::vector<PolicyCase> cases = {
      // IDs in rule order; one trailing slash dropped; duplicates and empty IDs stay.
      gives(R"({"rulebase":{"usersIdentifiers":[{"sourceIdentifier":"x"},7],"rulesConfig":[)" + fullRule + "]}}",
            {"a1"}),
      gives(rules(R"({"assetId":"a1//"},{"assetId":"/"},{"assetId":""},{"assetId":"d"},{"assetId":"d"},)"
                  R"({"assetId":"c/x/"})"),
            {"a1/", "", "", "d", "d", "c/x"}),
      gives(rules(R"({"assetId":"b"},{"assetId":"a"})"), {"b", "a"}),

      // Nothing to read is no error.
      gives("{}", {}),
      gives("null", {}),
      gives(R"({"rulebase":null})", {}),
      gives(R"({"rulebase":{}})", {}),
      gives(R"({"rulebase":{"rulesConfig":null}})", {}),
      gives(rules(""), {}),

      // null leaves a field empty; a null rule still counts as a rule.
      gives(rules(R"({"assetId":null,"priority":null,"practices":null},null,{"assetId":"b"})"), {"", "", "b"}),
      gives(rules(R"({"ruleId":"no asset"})"), {""}),

      // Keys: exact, else regardless of letter case; unknown ones skipped whatever they hold.
      gives(R"({"RuleBase":{"RULESCONFIG":[{"ASSETID":"x"},{"assetid":"y"}]}})", {"x", "y"}),
      gives(R"({"rulebase":{"ruleſConfig":[{"assetıd":"dotless"},{"K":"skip","asset\u0049d":"esc"}]}})",
            {"dotless", "esc"}),
      gives(rules(R"({"assetIdentifier":"nope","assetId":"a"})"), {"a"}),
      gives(R"({"other":[1,{"x":null}],"rulebase":{"extra":5,"rulesConfig":[{"assetId":"a","more":{"d":[true]}}]}})",
            {"a"}),
      // Several keys for one field: the one read last counts; null keeps what was read.
      gives(rules(R"({"assetId":"a","ASSETID":"b"})"), {"b"}),
      gives(rules(R"({"ASSETID":"b","assetId":"a"})"), {"a"}),
      gives(rules(R"({"assetId":"a","assetId":null})"), {"a"}),
      // A repeated rule list reads into the rules already read and ends at its own length.
      gives(R"({"rulebase":{"rulesConfig":[{"assetId":"a"},{"assetId":"b"}],"rulesConfig":[{"ruleId":"r"}]}})", {"a"}),

      // priority must be an integer literal that fits in 64 bits.
      gives(rules(R"({"assetId":"a","priority":-3},{"assetId":"b","priority":-0})"), {"a", "b"}),
      gives(rules(R"({"assetId":"a","priority":9223372036854775807},{"priority":-9223372036854775808})"), {"a", ""}),
      fails(rules(R"({"assetId":"a","priority":9223372036854775808})"), "rulebase.rulesConfig[0].priority"),
      fails(rules(R"({"assetId":"a"},{"assetId":"b","priority":1.5})"), "rulebase.rulesConfig[1].priority"),
      fails(rules(R"({"priority":"1"})"), "priority"),
      fails(rules(R"({"priority":1e3})"), "priority"),
      fails(rules(R"({"priority":2.0})"), "priority"),
      fails(rules(R"({"priority":true})"), "priority"),

      // A wrong type anywhere the layout names fails the read, used field or not.
      fails(rules(R"({"assetId":7})"), "assetId"),
      fails(rules(R"({"assetId":"a","isCleanup":"yes"})"), "isCleanup"),
      fails(rules(R"({"assetId":"a","zoneName":1})"), "zoneName"),
      fails(rules(R"({"assetId":"a","context":{}})"), "context"),
      fails(rules(R"({"assetId":"a","parameters":{}})"), "parameters"),
      fails(rules(R"({"assetId":"a","practices":[{"practiceId":1}]})"),
            "rulebase.rulesConfig[0].practices[0].practiceId"),
      fails(rules(R"({"assetId":"a","triggers":[{"TriggerType":false}]})"), "triggers[0].triggerType"),
      fails(rules(R"({"assetId":"a","triggers":[5]})"), "triggers[0]"),
      fails(rules(R"({"assetId":"a","practices":"p"})"), "practices"),
      fails(rules(R"("a")"), "rulebase.rulesConfig[0]"),
      fails(R"({"rulebase":{"usersIdentifiers":{},"rulesConfig":[]}})", "usersIdentifiers"),
      fails(R"({"rulebase":{"rulesConfig":{}}})", "rulesConfig"),
      fails(R"({"rulebase":[]})", "rulebase"),
      fails(R"({"rulebase":"x"})", "rulebase"),
      fails("[]"),
      fails(R"("policy")"),
      fails("5"),

      // Text that is not one JSON document.
      fails(""),
      fails("   "),
      fails("{"),
      fails("{}x"),
      fails("{} {}"),
      fails(R"({"rulebase":{"rulesConfig":[{"assetId":"a",}]}})"),
      fails(R"({'rulebase':{}})"),
      fails(rules(R"({"assetId":"a\x"})")),
      fails("cat: /etc/qv/conf/rules/rules.policy: No such file or directory"),
      // The complaint quotes the policy; a control byte in it is shown visibly.
      fails("{\"rulebase\": \xc2\x9b}", "\\xc2'"),
  };

  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.policy);
    auto got = agent::ParseRules(c.policy);
    if (c.ids) {
      ASSERT_TRUE(got.has_value()) << got.error().Plain();
      EXPECT_EQ(*got, *c.ids);
    } else {
      ASSERT_FALSE(got.has_value()) << fmt::format("{}", *got);
      EXPECT_FALSE(got.error().Plain().empty());
      EXPECT_NE(got.error().Plain().find(c.errorHas), std::string::npos) << got.error().Plain();
    }
  }
}

TEST(ParseRules, DeepNestingInAnIgnoredValueIsRead) {
  const size_t depth = 100000;
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  auto got = agent::ParseRules(R"({"ignored":)" + deep + R"(,"rulebase":{"rulesConfig":[{"assetId":"a"}]}})");
  ASSERT_TRUE(got.has_value()) << got.error().Plain();
  EXPECT_EQ(*got, Ids{"a"});
}

}  // namespace
