#include "platform/serial_openmp.hpp"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// What an outlined region records: the sections it ran, in order, with a
// nested region's sections in brackets.
struct Region {
  std::vector<int> ran;
};

void innerSections(void* data) {
  auto* region = static_cast<Region*>(data);
  region->ran.push_back(-1);
  for (unsigned i = GOMP_sections_next(); i != 0; i = GOMP_sections_next()) {
    region->ran.push_back(100 + static_cast<int>(i));
  }
  GOMP_sections_end_nowait();
  region->ran.push_back(-2);
}

// The shape of a compiled "parallel sections" region; section 2 opens a
// region of its own.
void outerSections(void* data) {
  auto* region = static_cast<Region*>(data);
  for (unsigned i = GOMP_sections_next(); i != 0; i = GOMP_sections_next()) {
    region->ran.push_back(static_cast<int>(i));
    if (i == 2) GOMP_parallel_sections(innerSections, region, 4, 2, 0);
  }
  GOMP_sections_end_nowait();
}

void parallelFor(void* data) {
  static_cast<Region*>(data)->ran.push_back(omp_get_thread_num() * 10 + omp_get_num_threads());
}

TEST(SerialOpenMp, RunsEachSectionOnceInOrderNestedRegionsToo) {
  Region region;
  GOMP_parallel_sections(outerSections, &region, 4, 3, 0);
  EXPECT_EQ(region.ran, (std::vector<int>{1, 2, -1, 101, 102, -2, 3}));
  // A region after it starts afresh; a plain region runs once as thread 0
  // of a team of one.
  Region again;
  GOMP_parallel_sections(outerSections, &again, 2, 1, 0);
  GOMP_parallel(parallelFor, &again, 8, 0);
  EXPECT_EQ(again.ran, (std::vector<int>{1, 1}));
}

// Tesseract reaches these through the dynamic linker: the program's
// definitions must be the ones it finds, not libgomp's.
TEST(SerialOpenMp, TakesThePlaceOfTheRuntimes) {
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "GOMP_parallel"), reinterpret_cast<void*>(&GOMP_parallel));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "GOMP_sections_next"), reinterpret_cast<void*>(&GOMP_sections_next));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "omp_get_num_threads"), reinterpret_cast<void*>(&omp_get_num_threads));
}

}  // namespace
