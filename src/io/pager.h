// The pager program: "/bin/sh -c command" on the tool's own terminal, with a
// pipe of ours as its standard input.
#pragma once

#include <memory>
#include <string_view>

#include "ports/pager.h"

namespace io {

// While a pager runs, the tool ignores SIGPIPE (a pager that quits early is
// no failure: the rest of the report is dropped), and SIGINT and SIGQUIT
// (those keys belong to the pager then, and must not end the tool and the
// decisions it holds). The pager starts with the default action for all
// three. The previous actions come back when its input is closed and every
// process of the pager has ended: the shell of a compound $PAGER may end
// before the pager it started, which still has the terminal.
class ShellPager final : public ports::PagerLauncher {
 public:
  errors::Result<std::unique_ptr<ports::PagerInput>> Start(std::string_view command) override;
};

}  // namespace io
