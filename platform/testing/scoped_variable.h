// An environment variable set or removed for the length of a scope.
#pragma once

#include <cstdlib>
#include <string>

namespace vornak {

// Sets or (with a null value) removes an environment variable of this process.
inline void set_variable(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");  // an empty value removes the variable
#else
    if (value) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

// An environment variable set (or removed, with a null value) for one scope, then put back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        set_variable(name, value);
    }
    ~ScopedVariable() {
        set_variable(name_, had_ ? old_.c_str() : nullptr);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace vornak
