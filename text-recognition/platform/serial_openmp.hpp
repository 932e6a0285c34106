// The OpenMP runtime entry points that compiled OpenMP regions call (GCC's
// libgomp interface), answered on the calling thread as by a team of one.
#pragma once

extern "C" {

// Runs `fn(data)`, the outlined region.
void GOMP_parallel(void (*fn)(void*), void* data, unsigned threads, unsigned flags);
// Runs `fn(data)`, which takes its `count` sections from GOMP_sections_next.
void GOMP_parallel_sections(void (*fn)(void*), void* data, unsigned threads, unsigned count, unsigned flags);
// The next section of the innermost region to run, numbered from 1; 0 when
// all have run.
unsigned GOMP_sections_next();
void GOMP_sections_end_nowait();
int omp_get_num_threads();
int omp_get_thread_num();

}  // extern "C"
