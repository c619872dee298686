// Coverage of code run in forked children: a reader that forks (the HDF5
// reader reads in a child process) runs its instrumented code where the
// fuzzer's counters are the child's own copy. shareCoverageWithChildren
// maps the pages of every loaded module's __sancov_cntrs section as shared
// memory, so that what a child covers counts for the fuzzer too. A page the
// counters share with other writable data stays private (its counters then
// count in the parent only): no other variable becomes shared.
#ifndef SHARED_COVERAGE_H
#define SHARED_COVERAGE_H

// Once per process, before the first fork; later calls do nothing.
void shareCoverageWithChildren();

#endif
