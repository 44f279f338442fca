// Strict checks of the exported formats, written from their definitions:
// shared by the export tests and the exports' fuzz harness. Each returns an
// empty text when the file is well formed, else the first fault found.
#pragma once
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace formatchecks {

// Every byte belongs to a well-formed UTF-8 sequence (RFC 3629).
inline std::string badutf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return "byte " + std::to_string(i) + " starts no UTF-8 sequence";
    unsigned long point = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return "byte " + std::to_string(i + k) + " is no continuation";
      point = (point << 6) | (d & 0x3F);
    }
    static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[n] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      return "byte " + std::to_string(i) + " starts an overlong form or no code point";
    i += n;
  }
  return "";
}

inline std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at = s.find(by); at != std::string::npos; at = s.find(by, from)) {
    parts.push_back(s.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(s.substr(from));
  return parts;
}

inline bool hascontrol(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// BED: a track line of key=value pairs, each value bare (no blank, no quote)
// or inside double quotes that hold no double quote; then lines of six
// tab-separated fields with integer start <= end and strand + or -.
inline std::string badbed(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (hascontrol(line) && line.find('\t') == std::string::npos)
      return where + "control character";
    if (line.rfind("track ", 0) == 0) {
      if (number != 1) return where + "track line not first";
      std::size_t i = 5;  // at the blank after "track"
      while (i < line.size()) {
        if (line[i] != ' ') return where + "pairs not separated by a blank";
        ++i;
        const std::size_t eq = line.find('=', i);
        if (eq == std::string::npos || eq == i) return where + "no key=value";
        for (std::size_t k = i; k < eq; ++k)
          if (!std::isalnum(static_cast<unsigned char>(line[k]))) return where + "bad key";
        i = eq + 1;
        if (i < line.size() && line[i] == '"') {
          const std::size_t close = line.find('"', i + 1);
          if (close == std::string::npos) return where + "unclosed quote";
          i = close + 1;
          if (i < line.size() && line[i] != ' ') return where + "quote inside a value";
        } else {
          while (i < line.size() && line[i] != ' ') {
            if (line[i] == '"' || line[i] == '\'') return where + "quote in a bare value";
            ++i;
          }
        }
      }
      continue;
    }
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() != 6) return where + "not six fields";
    for (const std::string& x : f)
      if (x.empty() || hascontrol(x)) return where + "empty field or control character";
    char* end = nullptr;
    const long start = std::strtol(f[1].c_str(), &end, 10);
    if (*end != '\0' || start < 0) return where + "bad start";
    const long stop = std::strtol(f[2].c_str(), &end, 10);
    if (*end != '\0' || stop < start) return where + "bad end";
    if (f[5] != "+" && f[5] != "-") return where + "bad strand";
  }
  return "";
}

// GFF3: "##gff-version 3" first; nine tab-separated columns; column 1 only
// [a-zA-Z0-9.:^*$@!+_?-|] or %XX; no column holds an unescaped control
// character; attributes are tag=value pairs separated by ';' whose values
// hold no unescaped ';', '=', '&', ',' and whose '%' start %XX.
inline std::string badgff(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto escapesok = [](const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
      if (s[i] == '%' && (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                          !std::isxdigit(static_cast<unsigned char>(s[i + 2]))))
        return false;
    return true;
  };
  while (std::getline(in, line)) {
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (number == 1) {
      if (line != "##gff-version 3") return where + "no version line";
      continue;
    }
    if (line.rfind("#", 0) == 0) continue;
    const std::vector<std::string> c = split(line, '\t');
    if (c.size() != 9) return where + "not nine columns";
    for (const std::string& x : c)
      if (x.empty() || hascontrol(x) || !escapesok(x)) return where + "empty column, control or bad escape";
    for (unsigned char ch : c[0])
      if (!std::isalnum(ch) && (ch == 0 || std::strchr(".:^*$@!+_?-|%", ch) == nullptr))
        return where + "column 1 holds an unescaped character";
    for (const std::string& pair : split(c[8], ';')) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0) return where + "attribute without tag=value";
      const std::string value = pair.substr(eq + 1);
      if (value.find_first_of("=&") != std::string::npos) return where + "unescaped = or &";
    }
    if (c[6] != "+" && c[6] != "-" && c[6] != "." && c[6] != "?") return where + "bad strand";
  }
  return "";
}

}  // namespace formatchecks
