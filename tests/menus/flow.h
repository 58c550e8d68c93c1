// The tuning workflow driven answer by answer, as the stage loop drives it:
// the test holds the current stage, and nothing else does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "menus/tuning_screen.h"
#include "service_fake.h"

namespace menus_test {

inline const std::string kShopLogs = "assets/shop/logs?id=s1";
inline const std::string kBlogLogs = "assets/blog/logs?id=b1";

// Two assets: shop with s1 and s2, blog with b1, in that order.
struct Flow : World {
  Flow() : World({"shop", "blog"}) {
    service->answers["assets/shop/tuning"] =
        EventsAnswer({EventJson("s1", "/login"), EventJson("s2", "10.0.0.7", "undecided", "source")});
    service->answers["assets/blog/tuning"] = EventsAnswer({EventJson("b1", "/post")});
    service->answers[kShopLogs] = "b,a\n1,2\n";
    service->answers[kBlogLogs] = "b,a\n1,2\n";
  }

  // Hands the answer to stage; what it printed lands in printed.
  model::StagePtr Answer(const model::StagePtr& stage, const std::string& answer) {
    model::StagePtr next;
    printed = Printed([&] { next = stage->Handle(state, answer); });
    return next;
  }
  // Answers in turn, each to the stage the previous one led to.
  model::StagePtr Walk(model::StagePtr stage, const std::vector<std::string>& answers) {
    for (const std::string& a : answers) stage = Answer(stage, a);
    return stage;
  }
  std::string Show(const model::StagePtr& stage) {
    return Printed([&] { stage->Display(state); });
  }
  std::shared_ptr<menus::TuningScreen> Enter() { return std::dynamic_pointer_cast<menus::TuningScreen>(Answer(main, "2")); }

  std::string printed;
};

}  // namespace menus_test
