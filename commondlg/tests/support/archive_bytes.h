// Settings records to and from bytes, for golden-byte checks.
#pragma once

#include "qnmfc.h"

#include <functional>
#include <string>
#include <vector>

namespace dlgtest {

// The bytes `save` writes into a storing archive.
std::vector<unsigned char> Store(const std::function<void(CArchive&)>& save);
// Runs `load` on a loading archive over the bytes.
void Load(const std::vector<unsigned char>& bytes, const std::function<void(CArchive&)>& load);
// Upper-case hex, two digits a byte, no separators.
std::string Hex(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> FromHex(const std::string& hex);

} // namespace dlgtest
