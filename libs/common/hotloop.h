// QD_HOT_LOOP marks a routine that runs for every position, candidate or symbol (a
// match finder's walk, a parser's offers, a price loop, a coded bit). In fuzzing builds
// such routines carry no coverage counters: they took most of an input's time there and
// guide nothing that the round trip and the finders' own tests do not check. Elsewhere
// the mark is empty.
#pragma once

#if defined(__clang__)
#define QD_HOT_LOOP __attribute__((no_sanitize("coverage")))
#else
#define QD_HOT_LOOP
#endif
