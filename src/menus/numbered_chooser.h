// The numbered selection screen: one entry per text, numbered from 1, then
// Back; the hidden "/" asks before it leaves for a new main menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "menus/menu.h"

namespace menus {

// The prompt is promptStart + "] Choose " + word + ":". Every numbered entry
// has the handler choose, which receives the entry's number as its key. "/"
// confirms first: yes goes to a main menu made now, no goes where Back goes.
Menu* newSetObjMenu(Arena& arena, model::MenuStage* back, const std::vector<std::string>& texts,
                    HandlerFunc choose, std::string_view promptStart, std::string_view word);

}  // namespace menus
