// The archiver boundary: where the library is looked for, and what loading it does.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>

#include "archiver/library.h"
#include "unlha_errors.h"
#include "unlha_version.h"

using renzoku::archiver::Library;
using renzoku::archiver::SystemDirectory;

namespace {

const QString kBuilt = QStringLiteral(RENZOKU_SYSTEM_DIR_BUILD);
const QString kBuiltLibrary = kBuilt + QStringLiteral("/libunlha.so");

TEST(SystemDirectory, IsBesideTheProgramUnlessOverridden)
{
    qunsetenv("RENZOKU_SYSTEM_DIR");
    // Test programs live in the build tree's bin/, beside lib/renzoku.
    EXPECT_EQ(SystemDirectory(), QDir::cleanPath(kBuilt));
    qputenv("RENZOKU_SYSTEM_DIR", "/opt/elsewhere");
    EXPECT_EQ(SystemDirectory(), QStringLiteral("/opt/elsewhere"));
    qputenv("RENZOKU_SYSTEM_DIR", "");
    EXPECT_EQ(SystemDirectory(), QDir::cleanPath(kBuilt));
    qunsetenv("RENZOKU_SYSTEM_DIR");
}

TEST(CheckLibrary, LoadsTheBuiltLibraryAndSwitchesOnBackgroundMode)
{
    qputenv("RENZOKU_SYSTEM_DIR", RENZOKU_SYSTEM_DIR_BUILD);
    Library library;
    library.CheckLibrary();
    qunsetenv("RENZOKU_SYSTEM_DIR");
    ASSERT_TRUE(library.LibraryPresent());
    EXPECT_EQ(library.LibraryVersion(), UNLHA_VERSION);
    EXPECT_EQ(library.libraryPath(), kBuiltLibrary);
    EXPECT_EQ(library.UnLhaGetRunning(), 0);

    // The same file loaded again is the same library: its mode flag was set to -1.
    void *handle = dlopen(QFile::encodeName(kBuiltLibrary).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto setMode = reinterpret_cast<int (*)(int)>(dlsym(handle, "UnLhaSetBackGroundMode"));
    ASSERT_NE(setMode, nullptr);
    EXPECT_EQ(setMode(-1), -1);
    dlclose(handle);

    QTemporaryDir dir;
    char out[64];
    const QByteArray line = "l " + QFile::encodeName(dir.filePath(QStringLiteral("none.lzh")));
    EXPECT_EQ(library.Unlha(line, out, int(sizeof out)), qint16(UNLHA_ERROR_NO_ARCHIVE));
}

struct AbsentCase {
    const char *name;
    void (*prepare)(const QString &systemDir, const QString &besideProgram);
};

class AbsentLibrary : public ::testing::TestWithParam<AbsentCase> {};

TEST_P(AbsentLibrary, IsNotFoundAndSaysNothing)
{
    QTemporaryDir root;
    const QString systemDir = root.filePath(QStringLiteral("lib/renzoku"));
    const QString beside = root.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(systemDir));
    ASSERT_TRUE(QDir().mkpath(beside));
    GetParam().prepare(systemDir, beside);
    Library library;
    library.CheckLibraryIn(systemDir);
    EXPECT_FALSE(library.LibraryPresent());
    EXPECT_EQ(library.UnLhaGetRunning(), 0);
    EXPECT_EQ(library.Unlha("l x.lzh", nullptr, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, AbsentLibrary,
                         ::testing::Values(AbsentCase{"emptyFolder", [](const QString &, const QString &) {}},
                                           AbsentCase{"onlyBesideTheProgram",
                                                      [](const QString &, const QString &beside) {
                                                          ASSERT_TRUE(QFile::copy(
                                                              kBuiltLibrary, beside + QStringLiteral("/libunlha.so")));
                                                      }},
                                           AbsentCase{"notALibrary",
                                                      [](const QString &dir, const QString &) {
                                                          QFile f(dir + QStringLiteral("/libunlha.so"));
                                                          ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                                          f.write("not an ELF file");
                                                      }},
                                           AbsentCase{"aFolderOfThatName",
                                                      [](const QString &dir, const QString &) {
                                                          ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("libunlha.so")));
                                                      }}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
