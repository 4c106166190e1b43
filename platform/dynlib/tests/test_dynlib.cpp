#include "DynLib.h"

#include <gtest/gtest.h>

using namespace qzplatform;

TEST(DynLib, LoadsByAbsolutePathAndFindsOnlyExportedNames)
{
    DynLib lib;
    ASSERT_TRUE(lib.Load(QZ_PROBE_LIBRARY)) << lib.Error();
    auto* fn = reinterpret_cast<int (*)()>(lib.Symbol("ProbeAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(lib.Symbol("_ProbeAnswer@0"), nullptr);
    EXPECT_EQ(lib.Symbol("NoSuchEntry"), nullptr);
    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(lib.Symbol("ProbeAnswer"), nullptr);
}

TEST(DynLib, RefusesRelativeNamesAndReportsMissingFiles)
{
    DynLib lib;
    EXPECT_FALSE(lib.Load("libc.so.6")) << "a bare name would be searched for";
    EXPECT_NE(lib.Error().find("absolute"), std::string::npos);
    EXPECT_FALSE(lib.Load("./probe.so"));
    EXPECT_FALSE(lib.Load("/nonexistent/folder/lib.so"));
    EXPECT_FALSE(lib.Error().empty());
    EXPECT_FALSE(lib.IsLoaded());
}

TEST(DynLib, ExecutableFolderEndsInSlash)
{
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
}
