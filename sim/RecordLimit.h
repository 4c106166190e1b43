#pragma once
// The records the simulator keeps of what it received (for tests and diagnostics) are bounded,
// so that a simulator serving for a day stays flat in memory: when a record list reaches its
// limit, its older half is dropped and the newest entries stay.
#include <cstddef>
#include <utility>
#include <vector>

namespace qzsim {

template <class T, class U>
void AppendBounded(std::vector<T>& records, U&& entry, size_t limit)
{
    if (records.size() >= limit)
        records.erase(records.begin(), records.begin() + std::ptrdiff_t(records.size() - limit / 2));
    records.push_back(std::forward<U>(entry));
}

}  // namespace qzsim
