/*
 * Works on paths as text. The extension and name functions cut a path with Split into directory,
 * name and extension and join the parts again, so they agree on where an extension begins and that
 * blanks at the end of a name are dropped. ExpandPath and NameOnDisk also ask the file system
 * seam, and fall back to the text they were given when it fails. TakeFileName and QuoteFileName
 * form a pair for names inside command text.
 */
#include "engine/base/paths.h"

#include <algorithm>
#include <vector>

#include "engine/base/engine_state.h"

namespace kelvane {
namespace {

// The three parts joined give the path back, less the blanks before the extension: "/data/club
// .DBF" becomes "/data/", "club" and ".DBF".
struct SplitPath {
  std::string dir;   // up to and including the last '/'
  std::string name;  // without extension, trailing blanks removed
  std::string ext;   // with its dot, or empty
};

SplitPath Split(std::string_view path) {
  SplitPath s;
  size_t slash = path.rfind('/');
  size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  s.dir = std::string(path.substr(0, start));
  std::string_view rest = path.substr(start);
  // Searched in the last part only, so a dot in a directory name starts no extension; of several
  // dots the last counts ("a.b.dbf" gives ".dbf").
  size_t dot = rest.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot != std::string_view::npos && dot > 0) {
    s.name = std::string(rest.substr(0, dot));
    s.ext = std::string(rest.substr(dot));
  } else {
    s.name = std::string(rest);
  }
  while (!s.name.empty() && s.name.back() == ' ') s.name.pop_back();
  return s;
}

bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

// Upper case when every letter of `text` is upper case (and it has one).
bool AllUpper(std::string_view text) {
  // Stays false for a name without letters, so "2024" gets a lower-case extension.
  bool upper = false;
  for (char c : text) {
    if (IsLower(c)) return false;
    if (IsUpper(c)) upper = true;
  }
  return upper;
}

// ext (cut to 3) in the letter case of `like`.
std::string CasedExtension(std::string_view ext, std::string_view like) {
  std::string e(ext.substr(0, 3));
  bool upper = AllUpper(like);
  for (char& c : e) {
    if (upper && IsLower(c)) c = static_cast<char>(c - 'a' + 'A');
    if (!upper && IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return "." + e;
}

}  // namespace

std::string DefaultExtension(std::string_view path, std::string_view ext) {
  SplitPath s = Split(path);
  // A name that ends in a dot has the extension "." here and is returned unchanged.
  if (!s.ext.empty()) return std::string(path);
  return s.dir + s.name + CasedExtension(ext, s.name);
}

std::string ForceExtension(std::string_view path, std::string_view ext) {
  SplitPath s = Split(path);
  // The extension being replaced decides the case when it has letters.
  bool ext_has_letters = false;
  // An extension such as "." or ".001" has no letters, so the name decides the case instead.
  for (char c : s.ext) ext_has_letters = ext_has_letters || IsLower(c) || IsUpper(c);
  std::string_view like = ext_has_letters ? std::string_view(s.ext) : std::string_view(s.name);
  return s.dir + s.name + CasedExtension(ext, like);
}

std::string PathWithoutExtension(std::string_view path) {
  SplitPath s = Split(path);
  return s.dir + s.name;
}

std::string FileNameOnly(std::string_view path) {
  SplitPath s = Split(path);
  return s.name + s.ext;
}

std::string BaseName(std::string_view path) {
  return Split(path).name;
}

std::string ExpandPath(std::string_view name) {
  std::string full;
  if (!name.empty() && name.front() == '/') {
    full = std::string(name);
  } else {
    std::string cwd;
    if (Eng().Fs->CurrentDirectory(&cwd) != 0) return std::string(name);
    full = cwd + "/" + std::string(name);
  }
  // Resolve "." and ".." by text.
  std::vector<std::string> parts;
  size_t i = 0;
  // An empty part, from a doubled or a final slash, adds nothing: "/a/b/../c//" gives "/a/c".
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      // A ".." at the root stays at the root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string TakeFileName(std::string_view& rest, std::string_view stops) {
  size_t at = rest.find_first_not_of(" \t");
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at);
  std::string name;
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
    const char quote = rest.front();
    size_t i = 1;
    for (; i < rest.size(); ++i) {
      if (rest[i] != quote) {
        name += rest[i];
      } else if (i + 1 < rest.size() && rest[i + 1] == quote) {
        name += quote;
        // Skips the second quote of the pair, so 'it''s' gives it's and the loop does not take
        // that quote for the closing one.
        ++i;
      } else {
        break;
      }
    }
    // Without a closing quote i already equals the size; min keeps substr in range and `rest`
    // becomes empty.
    rest = rest.substr(std::min(i + 1, rest.size()));
    return name;
  }
  size_t end = 0;
  while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' &&
         stops.find(rest[end]) == std::string_view::npos) {
    ++end;
  }
  name = std::string(rest.substr(0, end));
  rest = rest.substr(end);
  return name;
}

std::string QuoteFileName(std::string_view name) {
  const bool plain = name.find_first_of(" \t,") == std::string_view::npos &&
                     (name.empty() || (name.front() != '"' && name.front() != '\''));
  if (plain) return std::string(name);
  std::string out = "\"";
  // The name a "b" comes out as "a ""b""".
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string NameOnDisk(const std::string& path) {
  std::vector<std::string> names;
  if (Eng().Fs->FindFiles(path, &names) != 0 || names.empty()) return path;
  const std::string wanted = FileNameOnly(path);
  // A name spelled exactly as asked wins over others that were found; without one the first found
  // is taken.
  std::string found = names.front();
  for (const std::string& n : names) {
    if (n == wanted) found = n;
  }
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

}  // namespace kelvane
