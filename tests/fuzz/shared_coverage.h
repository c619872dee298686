// Coverage of code run in forked children: a reader that forks (the HDF5
// reader reads in a child process) runs its instrumented code where the
// fuzzer's counters are the child's own copy. shareCoverageWithChildren
// maps the pages of every loaded module's __sancov_cntrs section as shared
// memory, so that what a child covers counts for the fuzzer too. The pages
// at either end may hold a few other bytes, which become shared as well:
// in these builds the sanitizer's descriptors of the module's globals and
// the table of the counters' PCs, written only at the start.
#ifndef SHARED_COVERAGE_H
#define SHARED_COVERAGE_H

// Once per process, before the first fork; later calls do nothing.
void shareCoverageWithChildren();

#endif
