// A test that writes through a null pointer to crash on purpose cannot run in the sanitized
// build: the undefined-behaviour sanitizer stops the store before it faults, so the program's
// own fault handling is never reached.
#pragma once

#include <gtest/gtest.h>

#ifdef VORNAK_SANITIZED
#define SKIP_NULL_WRITE_WHERE_SANITIZED() \
    GTEST_SKIP() << "crashes through a null pointer on purpose, which the sanitizers stop before the fault"
#else
#define SKIP_NULL_WRITE_WHERE_SANITIZED() static_cast<void>(0)
#endif
