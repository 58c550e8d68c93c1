// The logs view: every logged request of a logs table as an indented JSON
// object of column name to value.
#pragma once

#include <string>

#include "text/csv.h"

namespace text {

// The first row of the table names the columns; each further row becomes
// one object: keys in ascending byte order, four blanks of indentation,
// braces on lines of their own, a line end after the object, keys and values
// escaped as JSON strings are. A field that is exactly "<nil>" is left out;
// of columns with the same name the last present value wins; a row shorter
// than the header uses the fields it has, and fields past the header (which
// have no name) are left out. An object without members is "{}". A table of
// only a header, or of nothing, gives no text.
void AppendPrettyRows(const CsvTable& table, std::string& out);
std::string PrettyRows(const CsvTable& table);

}  // namespace text
