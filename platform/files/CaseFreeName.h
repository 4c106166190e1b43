#pragma once
// Finding an existing file whose name may differ in case from the name asked for, as the file
// systems the device's tools were made for do (names written one way are found in any case).

#include <cstddef>
#include <string>

namespace qzplatform {

// The path of an existing file (no directory) for `path`. The exact path wins; otherwise a file in
// the same folder whose name equals the last component of `path`, where its last `caseFreeTail`
// characters may differ in ASCII case (by default the whole name; the extension's length: only
// the extension). Several candidates: the first in byte order, so that the choice never depends
// on the folder's order. Empty when there is none.
std::string FindCaseFree(const std::string& path, std::size_t caseFreeTail = std::string::npos);

}  // namespace qzplatform
