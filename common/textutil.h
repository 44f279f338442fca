// Small text helpers shared by the programs of the suite.
#pragma once
#include <string>

namespace mokaru {

// The leading decimal integer of a word: optional leading white space, an
// optional sign, then the digits up to the first other character. A word that
// does not begin with a number reads as 0. Values beyond the int range are
// clamped instead of overflowing.
int leadingint(const char* word);

// Text from users or input files written into HTML. `reporttext`, the text
// reports' rule: "<" becomes "&lt;" and "&" becomes "&amp;", every other
// character is kept. `everywhere` (the results page, whose attribute values
// hold names too) also writes ">", '"' and "'" as "&gt;", "&quot;", "&#39;".
enum class htmlescaping { reporttext, everywhere };
std::string htmlescape(const std::string& text,
                       htmlescaping rule = htmlescaping::reporttext);

// Every byte for which `keep` is false written as "%XX" (upper-case hex):
// GFF3's escaping, and a link's.
std::string percentescaped(const std::string& text, bool (*keep)(unsigned char));

// `text` with a ... z as A ... Z (background codes are matched so).
std::string uppercase(std::string text);

// `value` as a printf `pattern` for one double ("%.3g") prints it.
std::string formatted(const char* pattern, double value);

// A TSV (or BED) field: tabs, line ends and other control characters
// become blanks.
std::string tsvfield(std::string s);

// Text from users shown on a terminal: a control character (an escape
// sequence's start, a line end) is written as "\xNN", so that it is seen
// instead of acted on.
std::string printable(const std::string& text);

// The current time as "YYYY-MM-DD HH:MM UTC", as pages and tables date runs.
std::string utcnow();

}  // namespace mokaru
