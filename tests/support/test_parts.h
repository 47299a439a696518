#pragma once

// The parts of a test program that several test folders share (pm_test_part in
// cmake/PlovermintHelpers.cmake): `--pm_part=<folder>` runs only the tests of that folder,
// `--pm_parts=<folder>,<folder>...` names every part of the program, so that a test of a file in
// none of them fails the run instead of running nowhere. A test that needs a process of its own
// (one that binds process-wide services) runs alone: `--pm_alone=<Suite.Test>,...` leaves those
// out of the part's run, and `--pm_test=<Suite.Test>` runs only that test of the part.

namespace pm::test {

// Takes the two arguments out of argv (after ::testing::InitGoogleTest, which registers the
// parameterized tests) and narrows GoogleTest's filter to the part's tests. Returns false, having
// printed why, when a test belongs to no part or the part has none.
bool selectTestPart(int& argc, char** argv);

// Whether this process runs a part (`--pm_part`) that CTest started: a test that finds its
// process already used by another then fails, as it would otherwise be skipped in every run.
bool runsAPart();

}  // namespace pm::test
