// Headers that many sources read but many others do not, precompiled only where the compiler
// reads a precompiled header lazily (clang: cmake/Precompiled.cmake). g++ loads the whole header
// into every source, and the JSON library's inline functions make it instantiate templates in
// each of them whether it reads JSON or not.
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
