/*
 * Converts text and numbers for parsing and for output: a clamping integer reader, one escaper for
 * each kind of destination, and short formatters. Each function stands alone, and the escapers
 * work byte by byte, so the bytes of a multibyte character are judged singly.
 */
#include "textutil.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>

namespace mokaru {

int leadingint(const char* word) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(word);
  while (*p && std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = (*p == '-');
    ++p;
  }
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    // Digits stop counting once the value passes 2147483648, so it stays below about 21.5 billion
    // and cannot overflow; the later clamp still sees that it is out of range. The extra 1 above
    // INT_MAX is the magnitude of INT_MIN.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string printable(const std::string& text) {
  std::string out;
  // Unsigned, because bytes from 0x80 up could otherwise be negative and pass for control
  // characters; they are kept as they are.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string htmlescape(const std::string& text, htmlescaping rule) {
  const bool everywhere = rule == htmlescaping::everywhere;
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the "&" of an entity just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '&': out += "&amp;"; break;
      case '>': out += everywhere ? "&gt;" : ">"; break;
      case '"': out += everywhere ? "&quot;" : "\""; break;
      case '\'': out += everywhere ? "&#39;" : "'"; break;
      default: out += c;
    }
  }
  return out;
}

std::string percentescaped(const std::string& text, bool (*keep)(unsigned char)) {
  std::string out;
  for (unsigned char c : text) {
    // A "%" in the text is escaped only if `keep` refuses it; a refused blank becomes "%20".
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

std::string uppercase(std::string text) {
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string utcnow() {
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  return date;
}

std::string formatted(const char* pattern, double value) {
  char buffer[64];
  // The pattern must take exactly one double; a result over 63 characters is cut.
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

std::string tsvfield(std::string s) {
  // Each character is replaced by one blank, so the length stays the same.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return s;
}

}  // namespace mokaru
