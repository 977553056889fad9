// Whole files as bytes and UTF-8 text, for the end-to-end tests and the benchmark.
#ifndef LUNOXA_E2E_FILES_H
#define LUNOXA_E2E_FILES_H

#include <string>

namespace e2e {

// A whole file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path);

// Writes a whole file; false when it cannot.
bool WriteBytes(const std::wstring& path, const std::string& bytes);

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);

}  // namespace e2e

#endif
