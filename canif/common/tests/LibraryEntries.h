#pragma once
// For the tests of an adapter library: the library loaded as a program loads it, with a pointer
// for each entry point a test calls, typed as CanIfApi.h declares it.
#include <gtest/gtest.h>

#include "CanIfApi.h"
#include "DynLib.h"

#define QZ_CANIF_ENTRY_SLOT(name) decltype(&::name) name = nullptr;
#define QZ_CANIF_ENTRY_BIND(name)                                                                                      \
    name = reinterpret_cast<decltype(&::name)>(lib.Symbol(#name));                                                     \
    ASSERT_NE(name, nullptr) << #name;

// Declares `struct type`: the library at `path` (member lib) and a member pointer for each entry
// point the list `entries(X)` names. Load() loads the library and binds every pointer; a library
// that does not load, or lacks an entry point, fails the test.
// clang-format off
#define QZ_CANIF_LIBRARY(type, path, entries)                                                                          \
    struct type {                                                                                                      \
        qzplatform::DynLib lib;                                                                                        \
        entries(QZ_CANIF_ENTRY_SLOT)                                                                                   \
        void Load()                                                                                                    \
        {                                                                                                              \
            ASSERT_TRUE(lib.Load(path)) << lib.Error();                                                                \
            entries(QZ_CANIF_ENTRY_BIND)                                                                               \
        }                                                                                                              \
    }
// clang-format on
