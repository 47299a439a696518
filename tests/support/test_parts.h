#pragma once

// The parts of a test program that several test folders share (pm_test_part in
// cmake/PlovermintHelpers.cmake): `--pm_part=<folder>` runs only the tests of that folder,
// `--pm_parts=<folder>,<folder>...` names every part of the program, so that a test of a file in
// none of them fails the run instead of running nowhere.

namespace pm::test {

// Takes the two arguments out of argv (after ::testing::InitGoogleTest, which registers the
// parameterized tests) and narrows GoogleTest's filter to the part's tests. Returns false, having
// printed why, when a test belongs to no part or the part has none.
bool selectTestPart(int& argc, char** argv);

}  // namespace pm::test
