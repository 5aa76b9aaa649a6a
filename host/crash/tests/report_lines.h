// Reading a crash report's files, and its text line by line, in the tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vornak {

// The whole file; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// The value after "<key>: " on the report's last line that starts so (the minidump note
// comes before the minidump's own line); empty when none.
inline std::string field(const std::string& report, const std::string& key) {
    std::string value;
    for (const std::string& line : lines_of(report)) {
        if (line.starts_with(key + ": ")) value = line.substr(key.size() + 2);
    }
    return value;
}

// The report's lines from the host stack's first frame on; one empty line without a host
// stack, so that a check of the first frame fails instead of reading past the end.
inline std::vector<std::string> stack_lines(const std::string& report) {
    const std::string heading = "host stack:\n";
    const size_t at = report.find(heading);
    std::vector<std::string> lines;
    if (at != std::string::npos) lines = lines_of(report.substr(at + heading.size()));
    if (lines.empty()) lines.emplace_back();
    return lines;
}

inline bool has_line(const std::string& report, const std::string& line) {
    for (const std::string& l : lines_of(report)) {
        if (l == line) return true;
    }
    return false;
}

}  // namespace vornak
