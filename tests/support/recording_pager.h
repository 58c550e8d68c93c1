// A pager for tests: keeps what it is given, and can quit early, fail to
// start or end with a status of choice.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "ports/pager.h"

class RecordingPager : public ports::PagerLauncher {
 public:
  errors::Result<std::unique_ptr<ports::PagerInput>> Start(std::string_view command) override {
    commands.emplace_back(command);
    if (failToStart) return errors::Fail(errors::New("no such pager"));
    return std::unique_ptr<ports::PagerInput>(std::make_unique<Input>(*this));
  }

  std::vector<std::string> commands;  // every command started, in order
  std::string received;               // everything the pagers read
  size_t readsAtMost = std::string::npos;  // then the operator quits
  bool failToStart = false;
  int exitStatus = 0;
  int closed = 0;

 private:
  class Input : public ports::PagerInput {
   public:
    explicit Input(RecordingPager& pager) : pager_(pager) {}
    bool Write(std::string_view text) override {
      if (gone_) return false;
      const size_t room = pager_.readsAtMost - std::min(pager_.readsAtMost, pager_.received.size());
      pager_.received.append(text.substr(0, room));
      gone_ = text.size() >= room;
      return !gone_;
    }
    int Close() override {
      ++pager_.closed;
      return pager_.exitStatus;
    }

   private:
    RecordingPager& pager_;
    bool gone_ = false;
  };
};
