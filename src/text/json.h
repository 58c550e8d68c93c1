// Compact JSON writing shared by request bodies, the report forms and the
// logs view. Strings are escaped so that the text is safe to embed in HTML
// and always valid UTF-8: writing never fails.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Appends s as a JSON string, quotes included: \" \\ \b \f \n \r \t; other
// bytes below 0x20 as \u00XX (lower-case hex); < > & as \u003c \u003e
// \u0026; U+2028 and U+2029 as \u2028 and \u2029; the characters that steer
// a terminal's display (text::SteersDisplay: C1 and bidirectional controls)
// as \uXXXX, so U+009B is \u009b and U+202E \u202e; every byte that does
// not start a well-formed UTF-8 sequence as \ufffd. All else is copied.
void AppendJsonString(std::string& out, std::string_view s);
std::string JsonString(std::string_view s);
// s escaped as inside a JSON string, without the quotes: how the reports and
// the command mode's messages show a value from outside.
std::string JsonEscaped(std::string_view s);

// A JSON text made by another writer, with every character that steers a
// terminal's display written as a \uXXXX escape, as AppendJsonString writes
// it. Outside its strings a JSON text holds nothing but ASCII, so only the
// contents of strings change, and the text means what it meant.
std::string TerminalSafeJson(std::string json);

}  // namespace text
