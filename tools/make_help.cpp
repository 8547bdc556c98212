// tools/make_help.cpp: turns the reference pages of the manual into the C++ source of the
// help table. An entry starts at a level-3 heading ("### `+` Conjugate, Plus") outside a
// fenced block and runs to the next heading of level 1 to 3; every code span of the heading
// names a spelling the entry answers to. Run by the build, never by the interpreter.
//
// Usage: make_help OUTPUT PAGE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::vector<std::string> spellings;
    std::string text;
};

bool is_heading_up_to_three(const std::string& line) {
    size_t hashes = line.find_first_not_of('#');
    return hashes >= 1 && hashes <= 3 && hashes < line.size() && line[hashes] == ' ';
}

// The contents of the code spans of a heading: a run of n backticks opens a span that the
// next run of exactly n closes; one blank at each end of the contents is dropped.
std::vector<std::string> code_spans(const std::string& line) {
    std::vector<std::string> spans;
    size_t at = 0;
    while ((at = line.find('`', at)) != std::string::npos) {
        size_t open_end = line.find_first_not_of('`', at);
        if (open_end == std::string::npos) break;
        size_t ticks = open_end - at;
        size_t close = open_end;
        for (;;) {
            close = line.find('`', close);
            if (close == std::string::npos) return spans;
            size_t close_end = line.find_first_not_of('`', close);
            if (close_end == std::string::npos) close_end = line.size();
            if (close_end - close == ticks) break;
            close = close_end;
        }
        std::string span = line.substr(open_end, close - open_end);
        if (span.size() >= 2 && span.front() == ' ' && span.back() == ' ') span = span.substr(1, span.size() - 2);
        spans.push_back(span);
        at = close + ticks;
    }
    return spans;
}

void finish(Entry* entry, std::vector<Entry>* entries) {
    if (entry->spellings.empty()) return;
    while (entry->text.size() >= 2 && entry->text.compare(entry->text.size() - 2, 2, "\n\n") == 0)
        entry->text.pop_back();
    entries->push_back(*entry);
    *entry = Entry{};
}

bool read_page(const char* path, std::vector<Entry>* entries) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "make_help: cannot read %s\n", path);
        return false;
    }
    Entry entry;
    bool in_fence = false;
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, 3, "```") == 0) in_fence = !in_fence;
        if (!in_fence && is_heading_up_to_three(line)) {
            finish(&entry, entries);
            if (line.compare(0, 4, "### ") == 0) entry.spellings = code_spans(line);
        }
        if (!entry.spellings.empty()) entry.text += line + "\n";
    }
    finish(&entry, entries);
    return true;
}

// A C++ string literal of any bytes: octal escapes for all but plain printable ASCII, and a
// literal split after each line so that the generated file stays readable.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n\"\n    \"";
        } else if (c >= 32 && c < 127 && c != '?') {
            out += char(c);  // '?' is escaped so that no trigraph can form
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\%03o", c);
            out += code;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_help OUTPUT PAGE...\n");
        return 2;
    }
    std::vector<Entry> entries;
    for (int i = 2; i < argc; ++i)
        if (!read_page(argv[i], &entries)) return 1;
    std::ostringstream out;
    out << "// Made by tools/make_help from the reference pages of the manual; do not edit.\n"
           "#include \"host/help.h\"\n\nnamespace zu {\n\nconst ReferenceEntry reference_entries[] = {\n";
    int count = 0;
    for (const Entry& entry : entries)
        for (const std::string& spelling : entry.spellings) {
            out << "    {" << literal(spelling) << ",\n    " << literal(entry.text) << "},\n";
            ++count;
        }
    if (!count) out << "    {\"\", \"\"},\n";
    out << "};\nconst int reference_entry_count = " << count << ";\n\n}  // namespace zu\n";
    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    if (!file) {
        std::fprintf(stderr, "make_help: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
