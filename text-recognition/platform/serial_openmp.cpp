// Tesseract's OpenMP regions, run on the thread that reads. Teams of several
// threads made Tesseract several times slower on a small machine, and two
// engines on two threads slower still; yet libgomp, even held to teams of
// one, built a team for every region and woke it at the closing barrier,
// hundreds of thousands of times a screen, a sixth of the run. Defined in
// the program, these entry points, the only ones Tesseract calls, take the
// place of libgomp's; a region runs as a team of one would run it.
#include "platform/serial_openmp.hpp"

namespace {

// The sections of the innermost parallel-sections region on this thread.
struct Sections {
  unsigned next = 1;
  unsigned count = 0;
};
thread_local Sections sections;

}  // namespace

extern "C" {

void GOMP_parallel(void (*fn)(void*), void* data, unsigned /*threads*/, unsigned /*flags*/) { fn(data); }

void GOMP_parallel_sections(void (*fn)(void*), void* data, unsigned /*threads*/, unsigned count,
                            unsigned /*flags*/) {
  const Sections outer = sections;
  sections = {1, count};
  fn(data);
  sections = outer;
}

unsigned GOMP_sections_next() { return sections.next <= sections.count ? sections.next++ : 0; }

void GOMP_sections_end_nowait() {}

int omp_get_num_threads() { return 1; }

int omp_get_thread_num() { return 0; }

}  // extern "C"
