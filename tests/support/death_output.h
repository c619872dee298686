// Helpers for death tests that check what a member prints on standard
// output: GoogleTest's death matcher only sees standard error, and takes a
// regex.
#ifndef DEATH_OUTPUT_H
#define DEATH_OUTPUT_H

#include <string>

// `text` with every regex special character escaped.
std::string literal(const std::string& text);

// Call first in a death statement so the stdout report reaches the matcher.
void stdoutToStderr();

#endif
