// Readable names of the Itanium C++ ABI's mangled symbols, for the crash report's frames: no
// heap, no locks, bounded recursion, so that it may run inside a signal handler. It reads the
// forms our program's functions take (namespaces, classes, templates, constructors and
// destructors, operators, lambdas, the common parameter types) and gives up on the rest, so
// that the caller keeps the linker's name instead of a wrong one.
#include <cstring>

#include "platform/system/system.h"

namespace vornak {

namespace {

constexpr size_t TEXT_ROOM = 2048;
constexpr int SUBSTITUTIONS_MAX = 64;
constexpr int TEMPLATE_ARGS_MAX = 32;
constexpr int DEPTH_MAX = 48;

struct Span {
    size_t begin, end;  // into Demangler::text
};

struct Demangler {
    const char* p;
    char text[TEXT_ROOM];
    size_t length = 0;
    bool failed = false;
    int depth = 0;
    Span substitutions[SUBSTITUTIONS_MAX];
    int substitution_count = 0;
    Span template_args[TEMPLATE_ARGS_MAX];
    int template_arg_count = 0;
    Span return_type = {0, 0};  // of the outermost template function, written after its name
    // Of the last name read: it ended in template arguments; its last component was a
    // constructor, destructor or conversion (which have no return type).
    bool ends_in_template = false;
    bool special_member = false;
};

struct Word {
    const char* code;
    const char* text;
};

// One-letter builtin types.
constexpr Word BUILTIN_TYPES[] = {
    {"v", "void"}, {"w", "wchar_t"}, {"b", "bool"}, {"c", "char"}, {"a", "signed char"},
    {"h", "unsigned char"}, {"s", "short"}, {"t", "unsigned short"}, {"i", "int"}, {"j", "unsigned int"},
    {"l", "long"}, {"m", "unsigned long"}, {"x", "long long"}, {"y", "unsigned long long"}, {"n", "__int128"},
    {"o", "unsigned __int128"}, {"f", "float"}, {"d", "double"}, {"e", "long double"}, {"z", "..."},
};

// Two-letter builtin types after "D".
constexpr Word D_TYPES[] = {
    {"Ds", "char16_t"}, {"Di", "char32_t"}, {"Du", "char8_t"}, {"Dn", "decltype(nullptr)"},
};

// The standard library's abbreviations.
constexpr Word STD_ABBREVIATIONS[] = {
    {"St", "std"},
    {"Sa", "std::allocator"},
    {"Sb", "std::basic_string"},
    {"Ss", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >"},
    {"Si", "std::basic_istream<char, std::char_traits<char> >"},
    {"So", "std::basic_ostream<char, std::char_traits<char> >"},
    {"Sd", "std::basic_iostream<char, std::char_traits<char> >"},
};

constexpr Word OPERATORS[] = {
    {"nw", "new"},  {"na", "new[]"}, {"dl", "delete"}, {"da", "delete[]"}, {"ps", "+"},   {"ng", "-"},
    {"ad", "&"},    {"de", "*"},     {"co", "~"},      {"pl", "+"},        {"mi", "-"},   {"ml", "*"},
    {"dv", "/"},    {"rm", "%"},     {"an", "&"},      {"or", "|"},        {"eo", "^"},   {"aS", "="},
    {"pL", "+="},   {"mI", "-="},    {"mL", "*="},     {"dV", "/="},       {"rM", "%="},  {"aN", "&="},
    {"oR", "|="},   {"eO", "^="},    {"ls", "<<"},     {"rs", ">>"},       {"lS", "<<="}, {"rS", ">>="},
    {"eq", "=="},   {"ne", "!="},    {"lt", "<"},      {"gt", ">"},        {"le", "<="},  {"ge", ">="},
    {"ss", "<=>"},  {"nt", "!"},     {"aa", "&&"},     {"oo", "||"},       {"pp", "++"},  {"mm", "--"},
    {"cm", ","},    {"pm", "->*"},   {"pt", "->"},     {"cl", "()"},       {"ix", "[]"},
};

bool starts(const char* p, const char* code) { return std::strncmp(p, code, std::strlen(code)) == 0; }

void put(Demangler& d, const char* s, size_t n) {
    if (d.length + n >= TEXT_ROOM) {
        d.failed = true;
        return;
    }
    std::memcpy(d.text + d.length, s, n);
    d.length += n;
}

void put(Demangler& d, const char* s) { put(d, s, std::strlen(s)); }

// Copies an earlier part of the text to the end (the part lies before the end, so no overlap).
void put_span(Demangler& d, Span span) {
    if (span.end > d.length || span.begin > span.end) {
        d.failed = true;
        return;
    }
    put(d, d.text + span.begin, span.end - span.begin);
}

void add_substitution(Demangler& d, Span span) {
    if (d.substitution_count < SUBSTITUTIONS_MAX) d.substitutions[d.substitution_count++] = span;
}

const Word* match(const Word* table, size_t count, const char* p) {
    for (size_t i = 0; i < count; ++i) {
        if (starts(p, table[i].code)) return &table[i];
    }
    return nullptr;
}

template <size_t N>
const Word* match(const Word (&table)[N], const char* p) {
    return match(table, N, p);
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// "<seq-id>_": S_ is 0, S0_ is 1, SA_ is 11 (base 36 with digits and capitals).
bool read_sequence(Demangler& d, int& index) {
    if (*d.p == '_') {
        ++d.p;
        index = 0;
        return true;
    }
    int value = 0;
    for (; *d.p != '_'; ++d.p) {
        const char c = *d.p;
        if (digit(c)) value = value * 36 + (c - '0');
        else if (c >= 'A' && c <= 'Z') value = value * 36 + (c - 'A' + 10);
        else return false;
        if (value > 100000) return false;
    }
    ++d.p;
    index = value + 1;
    return true;
}

bool type(Demangler& d);
bool template_args(Demangler& d, bool keep);
bool encoding(Demangler& d);

// "<length><identifier>"; an anonymous namespace reads as "(anonymous namespace)".
bool source_name(Demangler& d) {
    size_t n = 0;
    if (!digit(*d.p)) return false;
    while (digit(*d.p)) {
        n = n * 10 + static_cast<size_t>(*d.p++ - '0');
        if (n > TEXT_ROOM) return false;
    }
    if (std::strlen(d.p) < n) return false;
    if (n >= 10 && starts(d.p, "_GLOBAL__N")) put(d, "(anonymous namespace)");
    else put(d, d.p, n);
    d.p += n;
    return true;
}

// "S_", "S<n>_" and the standard abbreviations; `span` is what was written.
bool substitution(Demangler& d) {
    if (const Word* w = match(STD_ABBREVIATIONS, d.p)) {
        d.p += 2;
        put(d, w->text);
        return true;
    }
    ++d.p;  // 'S'
    int index = 0;
    if (!read_sequence(d, index) || index >= d.substitution_count) return false;
    put_span(d, d.substitutions[index]);
    return true;
}

// "T_", "T<n>_": the function's own template arguments.
bool template_param(Demangler& d) {
    ++d.p;  // 'T'
    int index = 0;
    if (!read_sequence(d, index) || index >= d.template_arg_count) return false;
    put_span(d, d.template_args[index]);
    return true;
}

// The closure type of a lambda: "Ul <parameters> E [<number>] _".
bool closure_name(Demangler& d) {
    d.p += 2;
    put(d, "{lambda(");
    bool first = true;
    while (*d.p && *d.p != 'E') {
        if (*d.p == 'v' && d.p[1] == 'E' && first) {
            ++d.p;
            break;
        }
        if (!first) put(d, ", ");
        first = false;
        if (!type(d)) return false;
    }
    if (*d.p != 'E') return false;
    ++d.p;
    size_t number = 1;
    if (digit(*d.p)) {
        number = 0;
        while (digit(*d.p)) number = number * 10 + static_cast<size_t>(*d.p++ - '0');
        number += 2;
    }
    if (*d.p != '_') return false;
    ++d.p;
    char digits[24];
    format_string(digits, sizeof digits, ")#%llu}", static_cast<unsigned long long>(number));
    put(d, digits);
    return true;
}

// One component of a name. `last` is the text of the component before it (for constructors
// and destructors, which repeat their class's name).
bool unqualified_name_itself(Demangler& d, Span last);

// A component with its ABI tags ("B5cxx11" as "[abi:cxx11]"); "L" marks a name of internal
// linkage and reads as nothing.
bool unqualified_name(Demangler& d, Span last) {
    if (*d.p == 'L') ++d.p;
    if (!unqualified_name_itself(d, last)) return false;
    while (*d.p == 'B') {
        ++d.p;
        put(d, "[abi:");
        if (!source_name(d)) return false;
        put(d, "]");
    }
    return true;
}

bool unqualified_name_itself(Demangler& d, Span last) {
    const char c = *d.p;
    d.special_member = (c == 'C' || c == 'D') || starts(d.p, "cv");
    d.ends_in_template = false;
    if (digit(c)) return source_name(d);
    if (c == 'C' && d.p[1] >= '1' && d.p[1] <= '5') {
        d.p += 2;
        put_span(d, last);
        return true;
    }
    if (c == 'D' && d.p[1] >= '0' && d.p[1] <= '5') {
        d.p += 2;
        put(d, "~");
        put_span(d, last);
        return true;
    }
    if (starts(d.p, "Ul")) return closure_name(d);
    if (starts(d.p, "Ut")) {
        d.p += 2;
        while (digit(*d.p)) ++d.p;
        if (*d.p != '_') return false;
        ++d.p;
        put(d, "{unnamed type}");
        return true;
    }
    if (starts(d.p, "cv")) {
        d.p += 2;
        put(d, "operator ");
        return type(d);
    }
    if (const Word* w = match(OPERATORS, d.p)) {
        d.p += 2;
        put(d, "operator");
        if (w->text[0] >= 'a' && w->text[0] <= 'z') put(d, " ");
        put(d, w->text);
        return true;
    }
    return false;
}

// "N [<qualifiers>] <prefix>... E". Every prefix is a substitution candidate (a
// substitution itself and "std" are not new ones); the whole name too when it names a type.
bool nested_name(Demangler& d, bool is_type, const char*& qualifiers) {
    ++d.p;  // 'N'
    const char* q = d.p;
    while (*d.p == 'r' || *d.p == 'V' || *d.p == 'K') ++d.p;
    while (*d.p == 'R' || *d.p == 'O') ++d.p;
    qualifiers = q == d.p ? nullptr : q;
    const size_t begin = d.length;
    Span last{begin, begin};
    bool first = true;
    bool pending = false;  // the text so far is a candidate not yet added
    while (*d.p != 'E') {
        if (!*d.p || d.failed) return false;
        if (*d.p == 'I') {
            if (first) return false;
            if (pending) add_substitution(d, {begin, d.length});
            if (!template_args(d, !is_type)) return false;
            d.ends_in_template = true;
            pending = true;
        } else if (first && starts(d.p, "St")) {
            d.p += 2;
            put(d, "std");
            pending = false;
        } else if (first && *d.p == 'S') {
            if (!substitution(d)) return false;
            last = {begin, d.length};
            pending = false;
        } else if (first && *d.p == 'T') {
            if (!template_param(d)) return false;
            pending = true;
        } else {
            if (!first) {
                if (pending) add_substitution(d, {begin, d.length});
                put(d, "::");
            }
            const size_t name_begin = d.length;
            if (!unqualified_name(d, last)) return false;
            last = {name_begin, d.length};
            pending = true;
        }
        first = false;
    }
    ++d.p;
    if (is_type && pending) add_substitution(d, {begin, d.length});
    return true;
}

// A name outside N...E: "St <name>", a plain name, a local name "Z <encoding> E <name>", each
// with template arguments after it. Keeps the template arguments as the function's when
// `keep` is set.
bool name(Demangler& d, bool is_type, bool keep, const char*& qualifiers) {
    qualifiers = nullptr;
    if (*d.p == 'N') return nested_name(d, is_type, qualifiers);
    const size_t begin = d.length;
    if (*d.p == 'Z') {
        ++d.p;
        // The enclosing function's own template arguments belong to it alone.
        const int saved_count = d.template_arg_count;
        Span saved[TEMPLATE_ARGS_MAX];
        std::memcpy(saved, d.template_args, sizeof saved);
        if (!encoding(d) || *d.p != 'E') return false;
        d.template_arg_count = saved_count;
        std::memcpy(d.template_args, saved, sizeof saved);
        ++d.p;
        put(d, "::");
        if (*d.p == 's') {
            ++d.p;
            put(d, "string literal");
        } else {
            if (!name(d, false, keep, qualifiers)) return false;
        }
        if (*d.p == '_') {  // discriminator
            ++d.p;
            while (digit(*d.p)) ++d.p;
            if (*d.p == '_') ++d.p;
        }
        if (is_type) add_substitution(d, {begin, d.length});
        return true;
    }
    if (starts(d.p, "St")) {
        d.p += 2;
        put(d, "std::");
        if (!unqualified_name(d, {begin, begin})) return false;
    } else if (*d.p == 'S') {
        if (!substitution(d)) return false;
        if (*d.p != 'I') return false;  // a substituted template name takes its arguments here
        if (!template_args(d, keep)) return false;
        d.ends_in_template = true;
        if (is_type) add_substitution(d, {begin, d.length});
        return true;
    } else if (!unqualified_name(d, {begin, begin})) {
        return false;
    }
    if (*d.p == 'I') {
        add_substitution(d, {begin, d.length});
        if (!template_args(d, keep)) return false;
        d.ends_in_template = true;
    }
    if (is_type) add_substitution(d, {begin, d.length});
    return true;
}

// "L <type> <number> E" and "L _Z <encoding> E": a value among template arguments.
bool literal(Demangler& d) {
    ++d.p;  // 'L'
    if (starts(d.p, "_Z")) {
        d.p += 2;
        if (!encoding(d) || *d.p != 'E') return false;
        ++d.p;
        return true;
    }
    if (*d.p == 'b' && (d.p[1] == '0' || d.p[1] == '1') && d.p[2] == 'E') {
        put(d, d.p[1] == '1' ? "true" : "false");
        d.p += 3;
        return true;
    }
    // Integers with their suffix as written in source ("32ul"), others with a cast.
    constexpr Word SUFFIXES[] = {{"i", ""}, {"j", "u"}, {"l", "l"}, {"m", "ul"}, {"x", "ll"}, {"y", "ull"}};
    const Word* suffix = match(SUFFIXES, d.p);
    const Word* w = match(BUILTIN_TYPES, d.p);
    if (!w) return false;
    ++d.p;
    if (!suffix) {
        put(d, "(");
        put(d, w->text);
        put(d, ")");
    }
    if (*d.p == 'n') {
        ++d.p;
        put(d, "-");
    }
    const char* start = d.p;
    while (digit(*d.p)) ++d.p;
    if (d.p == start || *d.p != 'E') return false;
    put(d, start, static_cast<size_t>(d.p - start));
    if (suffix) put(d, suffix->text);
    ++d.p;
    return true;
}

// "I <argument>... E" as "<a, b>"; kept as the function's template arguments when `keep`.
bool template_args(Demangler& d, bool keep) {
    ++d.p;  // 'I'
    if (keep) d.template_arg_count = 0;
    // "operator<< <int>" keeps the operator apart from the brackets.
    if (d.length > 0 && d.text[d.length - 1] == '<') put(d, " ");
    put(d, "<");
    bool first = true;
    while (*d.p != 'E') {
        if (!*d.p || d.failed) return false;
        if (!first) put(d, ", ");
        first = false;
        const size_t begin = d.length;
        if (*d.p == 'L') {
            if (!literal(d)) return false;
        } else if (*d.p == 'J') {  // a pack
            ++d.p;
            bool first_in_pack = true;
            while (*d.p != 'E') {
                if (!*d.p) return false;
                if (!first_in_pack) put(d, ", ");
                first_in_pack = false;
                if (!type(d)) return false;
            }
            ++d.p;
        } else if (!type(d)) {
            return false;
        }
        if (keep && d.template_arg_count < TEMPLATE_ARGS_MAX) d.template_args[d.template_arg_count++] = {begin, d.length};
    }
    ++d.p;
    // "> >" keeps the two closing brackets apart, as the language once needed.
    if (d.length > 0 && d.text[d.length - 1] == '>') put(d, " ");
    put(d, ">");
    return true;
}

// The parameter list "(a, b)"; "v" alone is "()".
bool parameters(Demangler& d) {
    put(d, "(");
    if (*d.p == 'v' && (d.p[1] == 0 || d.p[1] == 'E' || d.p[1] == '.')) {
        ++d.p;
    } else {
        bool first = true;
        while (*d.p && *d.p != 'E' && *d.p != '.') {
            if (!first) put(d, ", ");
            first = false;
            if (!type(d)) return false;
        }
    }
    put(d, ")");
    return !d.failed;
}

// Qualifiers and references of a nested name or a type, written after it.
void put_qualifiers(Demangler& d, const char* q) {
    for (; q && (*q == 'r' || *q == 'V' || *q == 'K' || *q == 'R' || *q == 'O'); ++q) {
        if (*q == 'r') put(d, " restrict");
        if (*q == 'V') put(d, " volatile");
        if (*q == 'K') put(d, " const");
        if (*q == 'R') put(d, " &");
        if (*q == 'O') put(d, " &&");
    }
}

bool type(Demangler& d) {
    if (++d.depth > DEPTH_MAX) return false;
    struct Leave {
        Demangler& d;
        ~Leave() { --d.depth; }
    } leave{d};
    const size_t begin = d.length;
    const char c = *d.p;
    if (const Word* w = c == 'D' ? match(D_TYPES, d.p) : nullptr) {
        d.p += 2;
        put(d, w->text);
        return true;
    }
    if (c != 'D' && c != 'S' && c != 'T' && c != 'N' && c != 'Z') {
        if (const Word* w = match(BUILTIN_TYPES, d.p)) {
            ++d.p;
            put(d, w->text);
            return true;
        }
    }
    switch (c) {
        case 'P':
        case 'R':
        case 'O':
        case 'K':
        case 'V': {
            ++d.p;
            // Pointers to functions and to arrays: left to the linker's name.
            if (*d.p == 'F' || (c != 'K' && c != 'V' && *d.p == 'A')) return false;
            if (!type(d)) return false;
            // An array through a template parameter: its declarator form is not written.
            if (d.length > 0 && d.text[d.length - 1] == ']') return false;
            put(d, c == 'P' ? "*" : c == 'R' ? "&" : c == 'O' ? "&&" : c == 'K' ? " const" : " volatile");
            break;
        }
        case 'A': {  // array: "A <size> _ <type>" as "type [size]"
            ++d.p;
            const char* size = d.p;
            while (digit(*d.p)) ++d.p;
            const size_t size_length = static_cast<size_t>(d.p - size);
            if (*d.p != '_') return false;
            ++d.p;
            if (!type(d)) return false;
            put(d, " [");
            put(d, size, size_length);
            put(d, "]");
            break;
        }
        case 'T': {
            if (!template_param(d)) return false;
            if (*d.p == 'I' && !template_args(d, false)) return false;
            break;
        }
        case 'S': {
            // A substitution is itself no new candidate, unless template arguments follow.
            if (starts(d.p, "St")) {
                const char* q;
                return name(d, true, false, q) && !d.failed;
            }
            if (!substitution(d)) return false;
            if (*d.p != 'I') return !d.failed;
            if (!template_args(d, false)) return false;
            break;
        }
        default: {
            // Class and enumeration names add their own candidates.
            if (!digit(c) && c != 'N' && c != 'Z') return false;
            const char* q;
            return name(d, true, false, q) && !d.failed;
        }
    }
    add_substitution(d, {begin, d.length});
    return !d.failed;
}

// "<name> [<parameters>]": a function's return type comes first when it is a template (other
// than a constructor, destructor or conversion).
bool encoding(Demangler& d) {
    if (++d.depth > DEPTH_MAX) return false;
    struct Leave {
        Demangler& d;
        ~Leave() { --d.depth; }
    } leave{d};
    const char* qualifiers = nullptr;
    d.ends_in_template = false;
    d.special_member = false;
    if (!name(d, false, true, qualifiers)) return false;
    if (*d.p == 0 || *d.p == 'E' || *d.p == '.') return true;  // a variable
    // A template function's return type comes next; it is written after the name (the text
    // is never moved: substitutions point into it) and put in front when the text is taken.
    if (d.ends_in_template && !d.special_member) {
        const size_t begin = d.length;
        if (!type(d)) return false;
        // Inside a local name there is no place to move it to: left to the linker's name.
        if (d.depth != 1) return false;
        d.return_type = {begin, d.length};
    }
    if (!parameters(d)) return false;
    put_qualifiers(d, qualifiers);
    return !d.failed;
}

}  // namespace

bool demangle_symbol(const char* mangled, char* out, size_t room) {
    if (room == 0 || !mangled || !starts(mangled, "_Z")) return false;
    static_assert(sizeof(Demangler) < 8192, "the demangler's state lives on the caller's stack");
    Demangler d{};
    d.p = mangled + 2;
    if (!encoding(d) || d.failed) return false;
    // A clone's suffix: ".constprop.0.cold" as " [clone .constprop.0] [clone .cold]".
    while (*d.p == '.') {
        const char* clone = d.p++;
        while (*d.p && *d.p != '.') ++d.p;
        while (d.p[0] == '.' && digit(d.p[1])) {
            ++d.p;
            while (digit(*d.p)) ++d.p;
        }
        put(d, " [clone ");
        put(d, clone, static_cast<size_t>(d.p - clone));
        put(d, "]");
    }
    if (*d.p != 0) return false;
    if (d.failed) return false;
    // "<return type> <name and parameters>"
    const Span r = d.return_type;
    const size_t returned = r.end - r.begin;
    const size_t total = d.length + (returned ? 1 : 0);
    if (total >= room) return false;
    char* at = out;
    if (returned) {
        std::memcpy(at, d.text + r.begin, returned);
        at += returned;
        *at++ = ' ';
    }
    std::memcpy(at, d.text, r.begin ? r.begin : d.length);
    at += r.begin ? r.begin : d.length;
    if (returned) {
        std::memcpy(at, d.text + r.end, d.length - r.end);
        at += d.length - r.end;
    }
    *at = 0;
    return true;
}

}  // namespace vornak
